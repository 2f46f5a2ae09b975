#pragma once

#include "ui_DialogList.h"

#include <QDialog>

#include <json/json.h>
#include <string>
#include <vector>

class DispatcherManager;
class ProfilesModel;

// The "List" dialog: a mailing list's title, description, subscribers and default-list
// choice. Made once and reused for every opening by the lists controller.
class ListDelegate : public QDialog
{
    Q_OBJECT

public:
    ListDelegate(DispatcherManager *dispatcher, QWidget *parent);
    ~ListDelegate() override;

    // Runs the dialog on a list record; the record as held when the dialog closes.
    std::string showList(const std::string &list);

    std::vector<int> getSelectedProfiles() const;
    Ui_DialogList &form() { return m_ui; }
    ProfilesModel *profilesModel() const { return m_model; }

public slots:
    void saveList();
    void checkAllProfiles();
    void editProfile();
    void addProfile();
    void addExistingProfile();
    void removeProfile();
    void profilesDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void customMenuProfile(const QPoint &pos);
    void setProfilesFilter(const QString &filter);
    void showProfileColumn(int column, bool show);

private:
    void updateFieldsContents(const Json::Value &list);
    void setProfilesData(const std::string &profilesDocument);
    bool saveFieldsContents();
    void saveProfileColumns();
    void reloadProfiles();
    std::string ask(int type, const std::string &request = std::string());

    Ui_DialogList m_ui;
    ProfilesModel *m_model = nullptr;
    Json::Value m_list;
    DispatcherManager *m_dispatcher;
};
