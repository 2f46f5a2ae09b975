/*
 * Renders one body part to bytes: header lines, a blank line, the body in its transfer encoding
 * and a closing CR LF. The setters only store fields; toBytes() calls prepare() the first time and
 * then returns the stored bytes, so a later change shows only once prepare() runs again. Text
 * bodies end at the first NUL and are fitted to 7bit or 8bit, while base64 and quoted-printable
 * content goes whole to the formatter. Subclasses such as MimeMultiPart fill content in their own
 * prepare() and then call this one.
 */
#include "MimePart.h"

#include "ByteBufferPool.h"
#include "MimeHeaderText.h"

#include <utility>

namespace {

const QLatin1String crlf("\r\n");

QByteArray upToFirstNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

// US-ASCII only: other bytes are not carried in a 7bit body.
void appendAscii(const QByteArray &bytes, QByteArray &out)
{
    // The 2 leaves room for the CR LF that prepare() adds after the body.
    out.reserve(out.size() + bytes.size() + 2);
    for (const char ch : bytes) {
        if (static_cast<unsigned char>(ch) < 0x80)
            out.append(ch);
    }
}

// Length of the UTF-8 sequence at text[i] when it is well-formed and plainly carried (no
// surrogate, overlong form, byte order mark or noncharacter), else 0.
int plainSequenceLength(const unsigned char *text, int i, int size)
{
    const unsigned lead = text[i];
    int length = 0;
    unsigned code = 0;
    unsigned least = 0;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF, so
    // neither is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > size)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((text[i + k] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes (0x03 << 6) |
        // 0x29 = 0xE9.
        code = (code << 6) | (text[i + k] & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The mask catches the last two code points of every plane, such as U+FFFE and U+1FFFF.
    const bool nonCharacter = (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
    // E0 9F BF gives 0x7FF, below the 0x800 that three bytes must reach, so it is overlong; ED A0
    // 80 gives 0xD800, a surrogate.
    if (code < least || code > 0x10FFFF || surrogate || nonCharacter || code == 0xFEFF)
        return 0;
    return length;
}

bool isPlainUtf8(const QByteArray &bytes)
{
    const auto *text = reinterpret_cast<const unsigned char *>(bytes.constData());
    const int size = bytes.size();
    int i = 0;
    while (i < size) {
        if (text[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = plainSequenceLength(text, i, size);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// The text as an 8bit body carries it: up to the first NUL, as UTF-8. Plain UTF-8 is taken as
// it is; anything else goes through the string library, which replaces what is not UTF-8.
QByteArray utf8Text(const QByteArray &bytes)
{
    const QByteArray text = upToFirstNul(bytes);
    return isPlainUtf8(text) ? text : QString::fromUtf8(text).toUtf8();
}

QString encodingName(MimePart::Encoding encoding)
{
    switch (encoding) {
    case MimePart::SevenBit:
        return QStringLiteral("7bit");
    case MimePart::EightBit:
        return QStringLiteral("8bit");
    case MimePart::Base64Transfer:
        return QStringLiteral("base64");
    case MimePart::QuotedPrintableTransfer:
        return QStringLiteral("quoted-printable");
    }
    return QStringLiteral("7bit");
}

} // namespace

MimePart::MimePart()
    : encoding(SevenBit)
    , prepared(false)
    , formatter(76)
{ }

MimePart::~MimePart()
{
    ByteBufferPool::give(content);
    ByteBufferPool::give(renderedBytes);
}

void MimePart::setContent(const QByteArray &content)
{
    this->content = content;
}

QByteArray MimePart::getContent() const
{
    return content;
}

void MimePart::setHeader(const QString &header)
{
    this->header = header;
}

QString MimePart::getHeader() const
{
    return header;
}

void MimePart::addHeaderLine(const QString &line)
{
    // A line break inside the argument must not start a second header line; the CR LF is added
    // here, so callers pass the line without one.
    header += MimeHeaderText::singleLine(line) + crlf;
}

void MimePart::setContentId(const QString &id)
{
    contentId = id;
}

QString MimePart::getContentId() const
{
    return contentId;
}

void MimePart::setContentName(const QString &name)
{
    contentName = name;
}

QString MimePart::getContentName() const
{
    return contentName;
}

void MimePart::setContentType(const QString &type)
{
    contentType = type;
}

QString MimePart::getContentType() const
{
    return contentType;
}

void MimePart::setCharset(const QString &charset)
{
    this->charset = charset;
}

QString MimePart::getCharset() const
{
    return charset;
}

void MimePart::setEncoding(Encoding encoding)
{
    this->encoding = encoding;
}

MimePart::Encoding MimePart::getEncoding() const
{
    return encoding;
}

MimeContentFormatter &MimePart::getContentFormatter()
{
    return formatter;
}

QString MimePart::toString()
{
    return QString::fromUtf8(toBytes());
}

QByteArray MimePart::toBytes()
{
    if (!prepared)
        prepare();
    return renderedBytes;
}

void MimePart::prepare()
{
    const QByteArray head = headerLines().toUtf8();
    ByteBufferPool::give(renderedBytes);
    // The 4 covers the blank line and the closing CR LF; an encoded body can be longer than
    // content, and the buffer then grows.
    QByteArray text = ByteBufferPool::take(head.size() + content.size() + 4);
    text += head;
    // The header lines already end in CR LF, so this one makes the blank line that separates them
    // from the body.
    text += "\r\n";
    appendBody(text);
    // Ends the last body line, so that a multipart delimiter placed after this part starts on a
    // line of its own.
    text += "\r\n";
    renderedBytes = std::move(text);
    prepared = true;
}

QString MimePart::headerLines() const
{
    // Field values may come from outside (file names): none may end the header line.
    QString text = QLatin1String("Content-Type: ") + MimeHeaderText::singleLine(contentType);
    // The name stands between quotes, so besides being held to one line it goes through
    // quotedContent().
    if (!contentName.isEmpty())
        text += QLatin1String("; name=\"")
                + MimeHeaderText::quotedContent(MimeHeaderText::singleLine(contentName))
                + QLatin1Char('"');
    if (!charset.isEmpty())
        text += QLatin1String("; charset=") + MimeHeaderText::singleLine(charset);
    // Written without quotes: the boundary made by MimeMultiPart is hex digits only.
    if (!boundary.isEmpty())
        text += QLatin1String("; boundary=") + boundary;
    text += crlf;
    text += QLatin1String("Content-Transfer-Encoding: ") + encodingName(encoding) + crlf;
    if (!contentId.isEmpty())
        text += QLatin1String("Content-ID: <") + MimeHeaderText::singleLine(contentId)
                + QLatin1Char('>') + crlf;
    // Added as it stands: text given to setHeader() must end in CR LF, or the blank line after the
    // headers is lost.
    text += header;
    return text;
}

void MimePart::appendBody(QByteArray &out) const
{
    switch (encoding) {
    case SevenBit:
        appendAscii(upToFirstNul(content), out);
        break;
    case EightBit: {
        // Repair can lengthen the text, as a stray FF byte becomes the three bytes EF BF BD, so
        // the space is reserved from the result and not from content.
        const QByteArray text = utf8Text(content);
        out.reserve(out.size() + text.size() + 2);
        out += text;
        break;
    }
    case Base64Transfer:
        formatter.appendBase64Lines(content, out);
        break;
    case QuotedPrintableTransfer:
        formatter.appendQuotedPrintableLines(content, out);
        break;
    }
}
