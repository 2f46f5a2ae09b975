#pragma once

#include <QJsonObject>
#include <QStringList>

#include <vector>

// How a mail program reads messages: tests/peers/mail_report.py (Python's email package,
// default policy) run on message files, one report per file (see the script for its keys).
// Files ending in .json are records of smtp_peer.py; others hold the message bytes.
class MailReport
{
public:
    static std::vector<QJsonObject> read(const QStringList &files);
    // The report of one message held in memory.
    static QJsonObject ofBytes(const QByteArray &message);
};
