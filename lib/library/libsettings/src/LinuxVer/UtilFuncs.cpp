/*
 * Compares UTF-8 texts by converting both to UTF-16 and letting ICU fold the case.
 */
#include "UtilFuncs.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>
#include <vector>

namespace {

bool ToUtf16(const char *text, std::vector<UChar> &out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // This pass only measures: without a buffer ICU reports an overflow along with the needed
    // length, so that status is expected.
    u_strFromUTF8(nullptr, 0, &length, text, -1, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    out.assign(static_cast<size_t>(length) + 1, 0);
    // ICU functions return at once when handed a failure status, so the overflow has to be
    // cleared.
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length + 1, &length, text, -1, &status);
    out.resize(static_cast<size_t>(length));
    return U_SUCCESS(status);
}

} // namespace

int Utf8CaseInsensitiveCompare(const char *first, const char *second)
{
    std::vector<UChar> a, b;
    if (!first || !second || !ToUtf16(first, a) || !ToUtf16(second, b))
        return -1;
    UErrorCode status = U_ZERO_ERROR;
    int32_t result = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                      static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return -1;
    // Only the sign of ICU's result matters, so it is reduced to -1, 0 or 1.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
