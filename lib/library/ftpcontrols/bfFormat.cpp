/*
 * Scales a byte count by 1024, as a per-second rate when seconds exceeds 1; values beyond the
 * terabyte step give an empty text.
 */
#include "bfFormat.h"

wxString bfFormat::bytesToString(double bytes, double seconds)
{
    static const char *const formats[] = {"%3.0f B", "%3.2f KB", "%3.2f MB", "%3.2f GB",
                                          "%3.2f TB"};
    double value = seconds > 1 ? bytes / seconds : bytes;
    size_t unit = 0;
    while (value >= 1023 && unit < 5) {
        value /= 1024;
        ++unit;
    }
    if (unit >= 5)
        return wxString();
    return wxString::Format(formats[unit], value);
}
