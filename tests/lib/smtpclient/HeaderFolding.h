#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How one header field of a message was folded (RFC 5322, 2.2.3).
class HeaderFolding
{
public:
    // The lines of the named field in the message's header: its first line and the
    // continuation lines after it, without their CR LF.
    static QStringList lines(const QByteArray &message, const QString &name);
    // What is wrong with the folded lines, or nothing: a line of blanks alone, or a line longer
    // than 78 characters with a blank between two words, where the fold could have gone.
    static QString faults(const QStringList &lines);
    // The field's value as a reader unfolds it (the line breaks before blanks removed), the
    // text after "Name: ".
    static QString unfolded(const QStringList &lines);
};
