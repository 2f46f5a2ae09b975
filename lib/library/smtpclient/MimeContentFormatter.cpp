#include "MimeContentFormatter.h"

MimeContentFormatter::MimeContentFormatter(int maxLength)
    : maxLength(maxLength)
{ }

QString MimeContentFormatter::format(const QString &content, bool quotedPrintable) const
{
    return quotedPrintable ? formatQuotedPrintable(content) : formatBase64(content);
}

QString MimeContentFormatter::formatBase64(const QString &content) const
{
    QString out;
    out.reserve(content.size() + (content.size() / qMax(1, maxLength) + 1) * 2);
    int chars = 0;
    for (const QChar c : content) {
        if (chars >= maxLength) {
            out.append(QLatin1String("\r\n"));
            chars = 0;
        }
        out.append(c);
        ++chars;
    }
    return out;
}

QString MimeContentFormatter::formatQuotedPrintable(const QString &content) const
{
    QString out;
    out.reserve(content.size() + (content.size() / qMax(1, maxLength - 1) + 1) * 4);
    int chars = 0;
    for (const QChar c : content) {
        if (c == QLatin1Char('\n')) {
            out.append(c);
            chars = 0;
            continue;
        }
        // Break before the line is full, and never inside an "=XX" escape.
        const bool full = chars == maxLength - 1;
        const bool escapeWouldSplit = c == QLatin1Char('=') && chars >= maxLength - 3;
        if (full || escapeWouldSplit) {
            out.append(QLatin1String("=\r\n"));
            // A continuation line must not start with a single full stop on the SMTP channel.
            if (c == QLatin1Char('.'))
                out.append(QLatin1Char('.'));
            out.append(c);
            chars = 1;
            continue;
        }
        out.append(c);
        ++chars;
    }
    return out;
}

void MimeContentFormatter::setMaxLength(int length)
{
    maxLength = length;
}

int MimeContentFormatter::getMaxLength() const
{
    return maxLength;
}
