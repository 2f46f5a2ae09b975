#include "MimePart.h"

#include "MimeHeaderText.h"
#include "QuotedPrintable.h"

namespace {

const QLatin1String crlf("\r\n");

QByteArray upToFirstNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

// US-ASCII only: other bytes are not carried in a 7bit body.
QString asciiText(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        if (static_cast<unsigned char>(ch) < 0x80)
            out.append(QLatin1Char(ch));
    }
    return out;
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

MimePart::~MimePart() = default;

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
    if (!prepared)
        prepare();
    return renderedText;
}

void MimePart::prepare()
{
    renderedText = headerLines();
    renderedText += crlf;
    renderedText += body();
    renderedText += crlf;
    prepared = true;
}

QString MimePart::headerLines() const
{
    // Field values may come from outside (file names): none may end the header line.
    QString text = QLatin1String("Content-Type: ") + MimeHeaderText::singleLine(contentType);
    if (!contentName.isEmpty())
        text += QLatin1String("; name=\"")
                + MimeHeaderText::quotedContent(MimeHeaderText::singleLine(contentName))
                + QLatin1Char('"');
    if (!charset.isEmpty())
        text += QLatin1String("; charset=") + MimeHeaderText::singleLine(charset);
    if (!boundary.isEmpty())
        text += QLatin1String("; boundary=") + boundary;
    text += crlf;
    text += QLatin1String("Content-Transfer-Encoding: ") + encodingName(encoding) + crlf;
    if (!contentId.isEmpty())
        text += QLatin1String("Content-ID: <") + MimeHeaderText::singleLine(contentId)
                + QLatin1Char('>') + crlf;
    text += header;
    return text;
}

QString MimePart::body() const
{
    switch (encoding) {
    case SevenBit:
        return asciiText(upToFirstNul(content));
    case EightBit:
        return QString::fromUtf8(upToFirstNul(content));
    case Base64Transfer:
        return formatter.format(QString::fromLatin1(content.toBase64()), false);
    case QuotedPrintableTransfer:
        return formatter.format(QuotedPrintable::encode(content), true);
    }
    return QString();
}
