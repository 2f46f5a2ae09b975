#pragma once

#include "ListsItem.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include <json/json.h>
#include <string>
#include <vector>

class DispatcherManager;

// The table model of the mailing lists: one row per list of its own copy of a lists document
// that passes the filter, a check column and then the columns of the document's "headers".
// Check marks live in the copy; names and descriptions are stored through the lists
// controller at once.
class ListsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    ListsModel(const std::string &document, DispatcherManager *dispatcher, QObject *parent,
               const std::string &filter);
    ~ListsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool insertRows(int row, int count, const QModelIndex &parent) override;
    bool removeRows(int position, int count, const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order) override;

    std::vector<int> getCheckedIds() const;
    void checkAllItems();
    void setFilter(const std::string &filter);
    ListsItem *getItem(const QModelIndex &index) const;

    static QString getHeaderText(int column);
    static std::string getJsonProperty(int column);
    static int alignmentOf(int column);

private:
    void setupModelData();
    bool checkFilter(const Json::Value &list) const;
    // The EListsData value of a column (0 for the check column).
    int kindOf(int column) const;
    Json::Value *listOf(int id);
    void indexLists();
    void setChecked(ListsItem *row, int state);
    void notifyChanged(const QModelIndex &from, const QModelIndex &to);

    QList<ListsItem *> m_rows;
    std::string m_filter;
    Json::Value m_document;
    DispatcherManager *m_dispatcher;
    std::vector<int> m_headers;
    QHash<int, int> m_positions; // list id -> first position in "lists"
};
