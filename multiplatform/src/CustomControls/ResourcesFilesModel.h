#pragma once

#include <QAbstractListModel>
#include <QList>
#include <json/json.h>
#include <string>

class DispatcherManager;
struct ResourcesFilesItem;

// The icon list of one resource folder's files with their thumbnails, built from the
// folder node's "children". Edits become messages to the resources controller: import
// (37111), remove (37110) and rename (37113).
class ResourcesFilesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    ResourcesFilesModel(const std::string &nodes, int folderId, const std::string &filter,
                        DispatcherManager *dispatcher, QObject *parent = nullptr);
    ~ResourcesFilesModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    ResourcesFilesItem *getItem(const QModelIndex &index) const;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    void setExtensionFilters(const std::string &filter) { m_filter = filter; }
    std::string getExtensionFilters() const { return m_filter; }
    int folderId() const { return m_folderId; }

    // The thumbnail of an image shown under a name (fast transformation).
    static QPixmap thumbnail(const QPixmap &image, const QString &name);

private:
    void setupModelData(const Json::Value &nodes);
    std::string ask(int type, const Json::Value &request) const;

    QList<ResourcesFilesItem *> m_items;
    DispatcherManager *m_dispatcher;
    int m_folderId;
    std::string m_filter;
};
