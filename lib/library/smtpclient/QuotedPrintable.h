#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Quoted-printable text of bytes, and back. The encoder never breaks lines: folding is the
// job of MimeContentFormatter.
class QuotedPrintable : public QObject
{
    Q_OBJECT
public:
    static QString encode(const QByteArray &input);
    static QByteArray decode(const QString &input);
};
