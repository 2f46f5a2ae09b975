/*
 * Breaks encoded bodies into lines separated by CR LF, by two routes that follow the same folding
 * rules. format() folds text that is already encoded, while the append methods take raw bytes,
 * encode them and add the folded result to the end of out. Base64 gets plain line breaks;
 * quoted-printable gets soft ones, marked by a trailing "=" that decoders remove. No break follows
 * the last line.
 */
#include "MimeContentFormatter.h"

#include <limits>
#include <new>

namespace {

const char hexDigits[] = "0123456789ABCDEF";

bool needsEscape(unsigned char byte)
{
    // CR and LF are escaped too, so line ends in the raw bytes never reach the output as real line
    // breaks.
    return byte < 0x20 || byte > 0x7E || byte == '=';
}

// Writes encoded characters by the quoted-printable folding rule of formatQuotedPrintable: a
// soft line break before the line is full and never inside an "=XX" escape.
class QuotedPrintableFolder
{
public:
    QuotedPrintableFolder(char *data, int maxLength)
        : data(data)
        , maxLength(maxLength)
    { }

    void put(char c)
    {
        const bool full = chars == maxLength - 1;
        // With a limit of 76, an escape starting after 72 characters ends at 75 and leaves room
        // for the soft break's "="; after 73 it would not, so the break comes first.
        const bool escapeWouldSplit = c == '=' && chars >= maxLength - 3;
        if (full || escapeWouldSplit) {
            data[used++] = '=';
            data[used++] = '\r';
            data[used++] = '\n';
            chars = 0;
        }
        data[used++] = c;
        ++chars;
    }

    int size() const { return used; }

private:
    char *const data;
    const int maxLength;
    int used = 0;
    int chars = 0;
};

} // namespace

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
        // The break is written only once another character follows, so text of exactly maxLength
        // characters stays on one line.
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
        // A line feed already in the text ends the line, so counting restarts and no soft break is
        // added for it.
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
            out.append(c);
            chars = 1;
            continue;
        }
        out.append(c);
        ++chars;
    }
    return out;
}

QByteArray MimeContentFormatter::quotedPrintableLines(const QByteArray &bytes) const
{
    QByteArray out;
    appendQuotedPrintableLines(bytes, out);
    return out;
}

QByteArray MimeContentFormatter::base64Lines(const QByteArray &bytes) const
{
    QByteArray out;
    appendBase64Lines(bytes, out);
    return out;
}

void MimeContentFormatter::appendQuotedPrintableLines(const QByteArray &bytes,
                                                      QByteArray &out) const
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int size = bytes.size();
    // Counted in 64 bits because escaping can triple the size, which may pass the int range before
    // the check below.
    qint64 encoded = size;
    for (int i = 0; i < size; ++i)
        encoded += needsEscape(in[i]) ? 2 : 0;
    // A line holds at least maxLength - 3 characters before its soft line break.
    const qint64 breaks = encoded / qMax(1, maxLength - 3) + 1;
    // An upper bound: 100 bytes with 10 escapes encode to 120 characters, and at limit 76 two
    // breaks are allowed for, giving 126.
    const qint64 room = encoded + 3 * breaks;
    const int start = out.size();
    if (room > std::numeric_limits<int>::max() - start)
        throw std::bad_alloc(); // beyond what one byte array holds, as Qt itself reports it
    // The folder writes through a raw pointer without bounds checks, so the full room must exist
    // before data() is taken.
    out.resize(start + int(room));
    QuotedPrintableFolder folder(out.data() + start, maxLength);
    for (int i = 0; i < size; ++i) {
        const unsigned char byte = in[i];
        if (!needsEscape(byte)) {
            folder.put(char(byte));
        } else {
            folder.put('=');
            folder.put(hexDigits[byte >> 4]);
            folder.put(hexDigits[byte & 0x0F]);
        }
    }
    // Cuts off the part of the estimate that was not used.
    out.resize(start + folder.size());
}

void MimeContentFormatter::appendBase64Lines(const QByteArray &bytes, QByteArray &out) const
{
    const QByteArray encoded = bytes.toBase64();
    const int size = encoded.size();
    const int lineLength = qMax(1, maxLength);
    out.reserve(out.size() + size + (size / lineLength + 2) * 2);
    // Without a positive limit every character, the first included, follows a line break.
    int start = 0;
    if (maxLength > 0) {
        start = qMin(maxLength, size);
        out.append(encoded.constData(), start);
    }
    // At limit 76, 200 encoded characters become lines of 76, 76 and 48.
    for (; start < size; start += lineLength) {
        out.append("\r\n", 2);
        out.append(encoded.constData() + start, qMin(lineLength, size - start));
    }
}

void MimeContentFormatter::setMaxLength(int length)
{
    maxLength = length;
}

int MimeContentFormatter::getMaxLength() const
{
    return maxLength;
}
