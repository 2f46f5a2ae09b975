/*
 * Turns bytes into quoted-printable text and back. Encoding escapes everything but printable ASCII
 * other than "=", line breaks included, so its output is one unbroken line. Decoding also accepts
 * soft line breaks and lowercase digits, and keeps a malformed escape as literal text instead of
 * failing.
 */
#include "QuotedPrintable.h"

namespace {

const char hexDigits[] = "0123456789ABCDEF";

// Value of a hexadecimal digit, or -1.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

QString QuotedPrintable::encode(const QByteArray &input)
{
    QString output;
    // Worst case: every byte becomes three characters.
    output.reserve(input.size() * 3);
    for (const char ch : input) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte <= 0x7E && byte != '=') {
            output.append(QLatin1Char(ch));
        } else {
            // The byte 0xE9 has the halves 14 and 9 and is written "=E9".
            output.append(QLatin1Char('='));
            output.append(QLatin1Char(hexDigits[byte >> 4]));
            output.append(QLatin1Char(hexDigits[byte & 0x0F]));
        }
    }
    return output;
}

QByteArray QuotedPrintable::decode(const QString &input)
{
    QByteArray output;
    output.reserve(input.size());
    const int size = input.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = input.at(i);
        if (c == QLatin1Char('=')) {
            // A soft line break carries no byte.
            if (i + 1 < size && input.at(i + 1) == QLatin1Char('\n')) {
                i += 1;
                continue;
            }
            if (i + 2 < size && input.at(i + 1) == QLatin1Char('\r')
                && input.at(i + 2) == QLatin1Char('\n')) {
                i += 2;
                continue;
            }
            // Both digits must be present: "=3D" gives 3 * 16 + 13 = 61, the "=" itself.
            if (i + 2 < size) {
                const int high = hexValue(input.at(i + 1));
                const int low = hexValue(input.at(i + 2));
                if (high >= 0 && low >= 0) {
                    output.append(static_cast<char>(high * 16 + low));
                    i += 2;
                    continue;
                }
            }
            // Anything else is not an escape: keep the "=" as it stands.
            output.append('=');
            // Only the "=" is used up; what follows is read as ordinary text, so "=4" at the end
            // stays "=4".
            continue;
        }
        // One character gives one byte; a character above U+00FF has no byte value and becomes
        // NUL.
        output.append(c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '\0');
    }
    return output;
}
