#include "MimeText.h"

#include "ByteBufferPool.h"

#include <limits>
#include <new>

namespace {

bool isSurrogate(ushort u)
{
    return u >= 0xD800 && u <= 0xDFFF;
}

// Whether the code units at i are a surrogate pair, one character above U+FFFF.
bool pairAt(const ushort *in, int i, int size)
{
    return in[i] >= 0xD800 && in[i] <= 0xDBFF && i + 1 < size && in[i + 1] >= 0xDC00
            && in[i + 1] <= 0xDFFF;
}

// UTF-8 bytes of one character; a surrogate without its pair is written as "?".
int utf8Bytes(ushort u, bool pair)
{
    if (pair)
        return 4;
    if (u < 0x80 || isSurrogate(u))
        return 1;
    return u < 0x800 ? 2 : 3;
}

// The bytes QString::toUtf8 gives for the text, written into a buffer of their exact size
// (toUtf8 takes three bytes for every character first).
QByteArray utf8Of(const QString &text)
{
    const ushort *in = text.utf16();
    const int size = text.size();
    qint64 bytes = 0;
    for (int i = 0; i < size; ++i) {
        const bool pair = pairAt(in, i, size);
        bytes += utf8Bytes(in[i], pair);
        i += pair ? 1 : 0;
    }
    if (bytes > std::numeric_limits<int>::max())
        throw std::bad_alloc(); // beyond what one byte array holds, as Qt itself reports it
    QByteArray out = ByteBufferPool::take(int(bytes));
    out.resize(int(bytes));
    auto *o = reinterpret_cast<uchar *>(out.data());
    for (int i = 0; i < size; ++i) {
        const ushort u = in[i];
        const bool pair = pairAt(in, i, size);
        switch (utf8Bytes(u, pair)) {
        case 1:
            *o++ = isSurrogate(u) ? uchar('?') : uchar(u);
            break;
        case 2:
            *o++ = uchar(0xC0 | (u >> 6));
            *o++ = uchar(0x80 | (u & 0x3F));
            break;
        case 3:
            *o++ = uchar(0xE0 | (u >> 12));
            *o++ = uchar(0x80 | ((u >> 6) & 0x3F));
            *o++ = uchar(0x80 | (u & 0x3F));
            break;
        default: {
            const uint code = 0x10000 + ((uint(u) - 0xD800) << 10) + (in[++i] - 0xDC00);
            *o++ = uchar(0xF0 | (code >> 18));
            *o++ = uchar(0x80 | ((code >> 12) & 0x3F));
            *o++ = uchar(0x80 | ((code >> 6) & 0x3F));
            *o++ = uchar(0x80 | (code & 0x3F));
        }
        }
    }
    return out;
}

} // namespace

MimeText::MimeText(const QString &text)
    : text(text)
{
    contentType = QStringLiteral("text/plain");
    charset = QStringLiteral("utf-8");
    encoding = EightBit;
}

MimeText::~MimeText() = default;

void MimeText::setText(const QString &text)
{
    this->text = text;
}

QString MimeText::getText() const
{
    return text;
}

void MimeText::prepare()
{
    ByteBufferPool::give(content);
    content = utf8Of(text);
    MimePart::prepare();
}
