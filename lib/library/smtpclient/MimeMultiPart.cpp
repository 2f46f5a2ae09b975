/*
 * Builds a multipart body out of child parts. The constructor sets the type name and a random
 * boundary; prepare() then renders each child, puts the results between boundary lines as this
 * part's content, and lets MimePart::prepare() add the header lines. Once rendered, a newly added
 * part appears only after another prepare().
 */
#include "MimeMultiPart.h"

#include "ByteBufferPool.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

const char *const MULTI_PART_NAMES[] = {
        "multipart/mixed",  "multipart/digest", "multipart/alternative", "multipart/related",
        "multipart/report", "multipart/signed", "multipart/encrypted"};

QString typeName(MimeMultiPart::MultiPartType type)
{
    // A value outside the table falls back to index 0, multipart/mixed.
    const int index = static_cast<int>(type);
    const int count = static_cast<int>(sizeof MULTI_PART_NAMES / sizeof MULTI_PART_NAMES[0]);
    return QLatin1String(MULTI_PART_NAMES[index >= 0 && index < count ? index : 0]);
}

} // namespace

MimeMultiPart::MimeMultiPart(MultiPartType type)
    : mimeType(type)
{
    contentType = typeName(type);
    // The inherited 7bit default would drop the children's bytes above 0x7F.
    encoding = EightBit;
    boundary = makeBoundary();
}

MimeMultiPart::~MimeMultiPart() = default;

QString MimeMultiPart::makeBoundary()
{
    // Unpredictable: a boundary that can be guessed can be forged inside a part's text.
    quint32 seed[4];
    QRandomGenerator::system()->fillRange(seed);
    const QByteArray bytes(reinterpret_cast<const char *>(seed), sizeof seed);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

void MimeMultiPart::addPart(MimePart *part)
{
    parts.append(part);
}

const QList<MimePart *> &MimeMultiPart::getParts() const
{
    return parts;
}

void MimeMultiPart::setMimeType(MultiPartType type)
{
    mimeType = type;
    contentType = typeName(type);
}

MimeMultiPart::MultiPartType MimeMultiPart::getMimeType() const
{
    return mimeType;
}

QString MimeMultiPart::getBoundary() const
{
    return boundary;
}

void MimeMultiPart::prepare()
{
    const QByteArray delimiter = "--" + boundary.toLatin1() + "\r\n";
    QList<QByteArray> texts;
    // The closing line is two bytes longer than a delimiter: with 32 hex digits, 38 against 36.
    int size = delimiter.size() + 2;
    for (MimePart *part : parts) {
        // Rendered afresh, since toBytes() alone would return an earlier rendering of the child.
        part->prepare();
        texts.append(part->toBytes());
        size += delimiter.size() + texts.last().size();
    }
    ByteBufferPool::give(content);
    content = ByteBufferPool::take(size);
    for (const QByteArray &text : texts) {
        content += delimiter;
        content += text;
    }
    content += "--" + boundary.toLatin1() + "--\r\n";
    MimePart::prepare();
}
