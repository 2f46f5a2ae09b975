#pragma once

#include <QList>
#include <QVariant>
#include <QVector>

// One row of the resources window's folder tree: column 0 the folder name, column 1 the node
// id. Owns its children.
class ResourcesFolderItem
{
public:
    explicit ResourcesFolderItem(const QVector<QVariant> &data,
                                 ResourcesFolderItem *parent = nullptr);
    ~ResourcesFolderItem();

    ResourcesFolderItem *child(int row) const;
    int childCount() const;
    int rowCount() const { return childCount(); }
    int childNumber() const;
    int columnCount() const;
    QVariant data(int column) const;
    bool setData(int column, const QVariant &value);
    bool insertChildren(int position, int count, int columns);
    bool removeChildren(int position, int count);
    bool insertColumns(int position, int columns);
    bool removeColumns(int position, int columns);
    ResourcesFolderItem *parent() const { return m_parent; }

private:
    QList<ResourcesFolderItem *> m_children;
    QVector<QVariant> m_data;
    ResourcesFolderItem *m_parent;
};
