#pragma once

#include "ui_DialogAddExistingProfiles.h"

#include <QDialog>

#include <json/json.h>
#include <string>

class DispatcherManager;
class ProfilesModel;

// The "Add Existing Profiles" dialog: picks stored profiles that a mailing list does not hold
// yet and appends their ids to the list record it was given.
class AddExistingProfilesDelegate : public QDialog
{
    Q_OBJECT

public:
    AddExistingProfilesDelegate(DispatcherManager *dispatcher, QWidget *parent);
    ~AddExistingProfilesDelegate() override;

    // Runs the dialog on a list record; the record, extended or not, when it closes.
    std::string showAddExistingProfiles(const std::string &list);

    Ui_DialogAddExistingProfiles &form() { return m_ui; }
    ProfilesModel *profilesModel() const { return m_model; }

public slots:
    void addExistingProfiles();
    void checkAllProfiles();
    void setProfilesFilter(const QString &filter);
    void profilesDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void customMenuProfile(const QPoint &pos);
    void showProfileColumn(int column, bool show);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateFieldsContents();
    void setProfilesData(const std::string &profilesDocument);
    void saveFieldsContents();
    void saveProfileColumns();
    std::string ask(int type, const std::string &request = std::string());

    Ui_DialogAddExistingProfiles m_ui;
    Json::Value m_list;
    ProfilesModel *m_model = nullptr;
    DispatcherManager *m_dispatcher;
};
