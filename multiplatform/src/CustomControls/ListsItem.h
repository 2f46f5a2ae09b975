#pragma once

#include "RecipientData.h"

#include <QVariant>
#include <QVector>
#include <Qt>

// One row of a lists table: check state, id, name, description and member count, indexed by
// EListsData, with the column and order it sorts by.
class ListsItem
{
public:
    explicit ListsItem(const QVector<QVariant> &cells);

    QVariant data(int column) const;
    bool setData(int column, const QVariant &value);
    void setSort(EListsData column, Qt::SortOrder order);
    bool operator<(const ListsItem &other) const;

private:
    QVector<QVariant> m_cells;
    EListsData m_sortColumn = ListChecked;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
};
