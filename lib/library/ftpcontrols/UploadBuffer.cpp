#include "UploadBuffer.h"

bool UploadBuffer::setBuffer(const wxString &text, ftpWorkerMsg *owner)
{
    job = owner;
    bytes.clear();
    // UTF-8 whatever the locale and the job's options, so non-ASCII texts reach servers
    // unchanged; a text is never cut at a NUL character.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    if (utf8.data())
        bytes.assign(utf8.data(), utf8.length());
    const bool ok = !bytes.empty() || text.empty();
    position = bytes.data();
    left = bytes.size();
    return ok;
}
