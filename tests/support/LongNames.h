#pragma once

#include <QString>

// Display names longer than a header line may be, for the tests of header folding.
namespace LongNames {

// A name of 1000 characters or more of words with a comma and a full stop, which goes out as a
// quoted-string.
inline QString quoted()
{
    QString name;
    while (name.size() < 1000)
        name += "Public, John Q. ";
    return name.trimmed();
}

// A name of 1000 characters or more of plain words.
inline QString plain()
{
    QString name;
    while (name.size() < 1000)
        name += "Public John Q ";
    return name.trimmed();
}

} // namespace LongNames
