/*
 * Holds one row's cells behind bounds checks and compares two rows by a chosen column.
 */
#include "ListsItem.h"

#include "RowOrder.h"

ListsItem::ListsItem(const QVector<QVariant> &cells)
    : m_cells(cells)
{ }

QVariant ListsItem::data(int column) const
{
    if (column < 0 || column >= m_cells.size())
        return QVariant();
    return m_cells.at(column);
}

bool ListsItem::setData(int column, const QVariant &value)
{
    if (column < 0 || column >= m_cells.size())
        return false;
    m_cells[column] = value;
    return true;
}

void ListsItem::setSort(EListsData column, Qt::SortOrder order)
{
    m_sortColumn = column;
    m_sortOrder = order;
}

// Column and order come from the left row alone, so all rows need the same setSort values before a
// sort, or the ordering contradicts itself.
bool ListsItem::operator<(const ListsItem &other) const
{
    if (m_sortColumn == ListChecked || m_sortColumn == ListProfiles)
        return RowOrder::lessNumber(data(m_sortColumn), other.data(m_sortColumn), m_sortOrder);
    return RowOrder::lessText(data(m_sortColumn), other.data(m_sortColumn), m_sortOrder);
}
