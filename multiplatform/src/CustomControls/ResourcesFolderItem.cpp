/*
 * A tree node with a row of cells that owns its children and only refers to its parent. Changes
 * check their range first and return false without touching anything. Column changes run down
 * through the children, which keeps a subtree of equal width in step.
 */
#include "ResourcesFolderItem.h"

// Does not enter the new node in the parent's child list; insertChildren() does that.
ResourcesFolderItem::ResourcesFolderItem(const QVector<QVariant> &data, ResourcesFolderItem *parent)
    : m_data(data)
    , m_parent(parent)
{ }

// Deletes the whole subtree but does not leave the parent's list, so a child has to be taken out
// of it first, as removeChildren() does.
ResourcesFolderItem::~ResourcesFolderItem()
{
    qDeleteAll(m_children);
}

ResourcesFolderItem *ResourcesFolderItem::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

int ResourcesFolderItem::childCount() const
{
    return m_children.size();
}

// Searches the parent's list, so the cost grows with the number of siblings. A node without a
// parent gives 0.
int ResourcesFolderItem::childNumber() const
{
    return m_parent ? m_parent->m_children.indexOf(const_cast<ResourcesFolderItem *>(this)) : 0;
}

int ResourcesFolderItem::columnCount() const
{
    return m_data.size();
}

QVariant ResourcesFolderItem::data(int column) const
{
    return column >= 0 && column < m_data.size() ? m_data.at(column) : QVariant();
}

bool ResourcesFolderItem::setData(int column, const QVariant &value)
{
    if (column < 0 || column >= m_data.size())
        return false;
    m_data[column] = value;
    return true;
}

bool ResourcesFolderItem::insertChildren(int position, int count, int columns)
{
    if (position < 0 || position > m_children.size())
        return false;
    // Each new node starts with the given number of empty cells, so inserting them all at one
    // position makes no difference to their order.
    for (int row = 0; row < count; ++row)
        m_children.insert(position, new ResourcesFolderItem(QVector<QVariant>(columns), this));
    return true;
}

bool ResourcesFolderItem::removeChildren(int position, int count)
{
    if (position < 0 || count < 0 || position + count > m_children.size())
        return false;
    for (int row = 0; row < count; ++row)
        delete m_children.takeAt(position);
    return true;
}

bool ResourcesFolderItem::insertColumns(int position, int columns)
{
    if (position < 0 || position > m_data.size())
        return false;
    for (int column = 0; column < columns; ++column)
        m_data.insert(position, QVariant());
    // A child with fewer cells than position refuses, and it and its subtree stay unchanged; the
    // result is still true.
    for (ResourcesFolderItem *child : qAsConst(m_children))
        child->insertColumns(position, columns);
    return true;
}

bool ResourcesFolderItem::removeColumns(int position, int columns)
{
    if (position < 0 || columns < 0 || position + columns > m_data.size())
        return false;
    // Later cells move down, so removing 2 columns at 1 takes the old cells 1 and 2.
    for (int column = 0; column < columns; ++column)
        m_data.remove(position);
    for (ResourcesFolderItem *child : qAsConst(m_children))
        child->removeColumns(position, columns);
    return true;
}
