#include "UploadBuffer.h"

#include "FtpWorkerMessages.h"

#include <cstring>

bool UploadBuffer::setBuffer(const wxString &text, ftpWorkerMsg *owner)
{
    job = owner;
    bytes.clear();
    bool ok = true;
    if (owner && (owner->options.load() & FTPOPT_UTF8)) {
        const wxScopedCharBuffer utf8 = text.utf8_str();
        bytes.assign(utf8.data(), utf8.length());
        if (bytes.empty() && !text.empty())
            ok = false;
    } else {
        // UTF-8 whatever the locale, so non-ASCII texts reach servers unchanged.
        const wxScopedCharBuffer local = text.utf8_str();
        if (local.data())
            bytes.assign(local.data(), std::strlen(local.data()));
    }
    position = bytes.data();
    left = bytes.size();
    return ok;
}
