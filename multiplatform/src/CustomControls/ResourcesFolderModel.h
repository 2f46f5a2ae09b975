/*
 * Declares a Qt item model whose rows are folder items and whose changes go through a dispatcher.
 * Views use the overridden methods; inserting needs a mode, which the caller sets first because
 * the signature of insertRows has no room for it.
 */
#pragma once

#include <QAbstractItemModel>
#include <json/json.h>
#include <string>

class DispatcherManager;
class ResourcesFolderItem;

// The folder tree of the resources window, built from the resource tree (37107 without "id").
// Edits become messages to the resources controller: create (37109), import folders (37111),
// remove (37110) and rename (37113).
class ResourcesFolderModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Selects what insertRows does: ask for one new folder, or import the folders named in the
    // answer.
    enum EInsertionType { CreateFolder = 0, AddFolders = 1 };

    ResourcesFolderModel(const std::string &tree, DispatcherManager *dispatcher,
                         QObject *parent = nullptr);
    ~ResourcesFolderModel() override;

    // The mode stays in force for later insertRows calls until it is set again.
    void setInsertionType(EInsertionType type) { m_insertionType = type; }
    // Gives the root item for an invalid index, so the result is not null.
    ResourcesFolderItem *getItem(const QModelIndex &index) const;

    QModelIndex index(int row, int column,
                      const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

private:
    void setupModelData(const Json::Value &nodes, ResourcesFolderItem *parent);
    bool createFolder(int row, int count, const QModelIndex &parent);
    bool addFolders(int row, const QModelIndex &parent);
    std::string ask(int type, const Json::Value &request) const;

    // Owned: the destructor deletes it, and with it the items below.
    ResourcesFolderItem *m_root;
    // Not owned and may be null; edits then get an empty answer.
    DispatcherManager *m_dispatcher;
    EInsertionType m_insertionType = CreateFolder;
};
