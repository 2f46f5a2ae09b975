#pragma once

// Compares two NUL-terminated UTF-8 texts ignoring letter case (Unicode case folding):
// -1, 0 or 1. A text that is not valid UTF-8 gives -1.
int Utf8CaseInsensitiveCompare(const char *first, const char *second);
