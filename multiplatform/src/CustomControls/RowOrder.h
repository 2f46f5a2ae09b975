#pragma once

#include <QString>
#include <QVariant>
#include <Qt>

// The row order shared by the recipient table rows: numbers compare as numbers, everything
// else as text ignoring case, where texts equal but for case are never less (a strict weak
// order, as std::sort requires).
namespace RowOrder {

inline bool lessNumber(const QVariant &a, const QVariant &b, Qt::SortOrder order)
{
    const long long x = a.toLongLong();
    const long long y = b.toLongLong();
    if (x == y)
        return false;
    if (order == Qt::AscendingOrder)
        return x < y;
    if (order == Qt::DescendingOrder)
        return x > y;
    return false;
}

inline bool lessText(const QVariant &a, const QVariant &b, Qt::SortOrder order)
{
    const int c = QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    if (c == 0)
        return false;
    if (order == Qt::AscendingOrder)
        return c < 0;
    if (order == Qt::DescendingOrder)
        return c > 0;
    return false;
}

} // namespace RowOrder
