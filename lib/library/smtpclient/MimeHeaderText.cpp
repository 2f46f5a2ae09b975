/*
 * Cleans and quotes text for header lines. displayName() first flattens the name to a single line,
 * then quotes it only if a special character requires that.
 */
#include "MimeHeaderText.h"

QString MimeHeaderText::singleLine(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            c = QLatin1Char(' ');
    }
    return out;
}

QString MimeHeaderText::displayName(const QString &name)
{
    const QString line = singleLine(name);
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    for (const QChar c : line) {
        // For example, the name Doe, Jane contains a comma and becomes "Doe, Jane", while Jane Doe
        // stays unquoted.
        if (specials.contains(c))
            return QLatin1Char('"') + quotedContent(line) + QLatin1Char('"');
    }
    return line;
}

QString MimeHeaderText::quotedContent(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}
