/*
 * Cuts one field out of a message's header, judges how it was folded and joins it back into its
 * value. The result of lines feeds both faults and unfolded.
 */
#include "HeaderFolding.h"

#include <QRegularExpression>

QStringList HeaderFolding::lines(const QByteArray &message, const QString &name)
{
    // The blank line must be there to be found, so callers holding bare header bytes append a CR
    // LF first.
    const QString header = QString::fromUtf8(message.left(message.indexOf("\r\n\r\n")));
    QStringList found;
    for (const QString &line : header.split(QStringLiteral("\r\n"))) {
        const bool continuation = line.startsWith(' ') || line.startsWith('\t');
        if (!found.isEmpty() && !continuation)
            break;
        // Until the field is found, continuation lines belong to other fields and are skipped.
        if (continuation ? !found.isEmpty() : line.startsWith(name + ':'))
            found << line;
    }
    return found;
}

QString HeaderFolding::faults(const QStringList &lines)
{
    static const QRegularExpression blanksAlone(QStringLiteral("^[ \\t]*$"));
    static const QRegularExpression twoWords(QStringLiteral("\\S[ \\t]+\\S"));
    QString out;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // On the first line the field name and the first word may not be parted.
        const QString text = i == 0 ? line.mid(line.indexOf(':') + 1).trimmed() : line;
        if (blanksAlone.match(line).hasMatch())
            out += QStringLiteral("line %1 holds blanks alone; ").arg(i + 1);
        else if (line.size() > 78 && twoWords.match(text).hasMatch())
            out += QStringLiteral("line %1 has %2 characters; ").arg(i + 1).arg(line.size());
    }
    return out;
}

QString HeaderFolding::unfolded(const QStringList &lines)
{
    const QString value = lines.join(QString());
    const int colon = value.indexOf(':');
    // One blank after the colon is dropped and further ones belong to the value: "Subject:  x"
    // gives " x".
    return value.mid(colon + 1).startsWith(' ') ? value.mid(colon + 2) : value.mid(colon + 1);
}
