#pragma once

#include "ProfilesItem.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include <json/json.h>
#include <string>
#include <vector>

class DispatcherManager;

// The table model of every recipient-profiles table: one row per profile of its own copy of
// a profiles document that passes the filter, a check column and then the columns of the
// document's "headers". Check marks live in the copy; edits go to the profiles controller.
class ProfilesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    ProfilesModel(const std::string &document, DispatcherManager *dispatcher, QObject *parent,
                  const std::string &filter);
    ~ProfilesModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool insertRows(int row, int count, const QModelIndex &parent) override;
    bool removeRows(int row, int count, const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order) override;

    void setFilter(const std::string &filter);
    std::vector<int> getCheckedIds() const;
    void checkAllItems();
    // The EProfilesData value shown in a section; -1 for the check column and beyond.
    int getHeaderColumn(int section) const;
    ProfilesItem *getItem(const QModelIndex &index) const;

    static QString getHeaderText(int column);
    static std::string getJsonProperty(int column);

private:
    void setupModelData();
    bool checkFilter(const Json::Value &profile) const;
    // The EProfilesData value of a column (0 for the check column).
    int fieldOf(int column) const;
    Json::Value *profileOf(int id);
    void indexProfiles();
    void setChecked(ProfilesItem *row, int state);
    void notifyChanged(const QModelIndex &from, const QModelIndex &to);

    QList<ProfilesItem *> m_rows;
    std::string m_filter;
    Json::Value m_document;
    DispatcherManager *m_dispatcher;
    std::vector<int> m_headers;
    QHash<int, int> m_positions; // profile id -> first position in "profiles"
};
