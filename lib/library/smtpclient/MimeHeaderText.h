#pragma once

#include <QString>

// Makes outside text safe to place inside one header line.
class MimeHeaderText
{
public:
    // The text with every CR, LF and NUL replaced by a blank, so it cannot end the line.
    static QString singleLine(const QString &text);

    // A display name for an address header: single-line, and written as a quoted-string when
    // it holds one of the RFC 5322 specials ()<>[]:;@\,." (outside quotes they would change
    // how the address list is read, or, like ".", make a phrase of obsolete syntax).
    static QString displayName(const QString &name);

    // The text as the inside of a quoted-string, "\" and the double quote escaped.
    static QString quotedContent(const QString &text);
};
