#pragma once

#include "ProfileColumnsSaver.h"
#include "ui_SettingsForm.h"

#include <QByteArray>
#include <QDialog>
#include <QIcon>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace Json {
class Value;
}

class CustomToolbar;
class DispatcherManager;
class ListsModel;
class ProfilesModel;
class QHideEvent;
class QMenu;
class QShowEvent;
class SessionCredentials;

// The project settings window: a page toolbar over five stacked pages (general, e-mail,
// e-mail without servers, profiles, lists). It holds no project data of its own: the
// settings controller (18000) fills it and reads it back, the hosted-account log-in
// controller drives its log-in state, and the export and send check opens it with a flag
// set telling what is missing. The platform subclass supplies showing and closing.
class SettingsDelegate : public QDialog, public ProfileColumnsSaver
{
    Q_OBJECT

public:
    // What the export and send check found missing; the window keeps the last set it was
    // shown with.
    enum ECheckSettingsFlags {
        NeedLogin = 1,
        MissingEmailSettings = 2,
        ImagesNeedLogin = 4,
        MissingWebAddress = 8,
        HostedImagesNeedLogin = 16,
    };

    // Stack indices of the pages.
    enum Page {
        GeneralPage = 0,
        EmailPage = 1,
        EmptyEmailPage = 2,
        ProfilesPage = 3,
        ListsPage = 4
    };

    // dropFlags: window hints a platform takes away from the window's own.
    SettingsDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr,
                     Qt::WindowFlags dropFlags = {});
    ~SettingsDelegate() override;

    Ui_SettingsForm &form() { return m_ui; }
    CustomToolbar *toolbar() const { return m_toolbar; }
    int flags() const { return m_flags; }
    bool isShowLogged() const { return m_logged; }

    // The id (slug) of the web address chosen for the project's images.
    const std::string &slugId() const { return m_slugId; }
    void setSlugId(const std::string &id) { m_slugId = id; }

    // The hosted-account password of the last successful log-in of this run, shared with the
    // network controller (one of its own until the application hands over the shared one).
    // Stands in for a password the settings database does not keep because "Remember login
    // credentials" is off; dropped at log-out. Never null.
    const std::shared_ptr<SessionCredentials> &sessionCredentials() const
    {
        return m_sessionCredentials;
    }
    void setSessionCredentials(std::shared_ptr<SessionCredentials> credentials);

    // Called by the settings controller.
    int getCurrentTab() const;
    void setCurrentTab(int const &index);
    void setShowLogged(bool const &logged);
    void loadCloudberthLoginFrame();
    void loadCloudberthLoggedFrame();

    // Called by the hosted-account log-in controller.
    void setLoggedUser(const std::string &email);
    void resetCloudberthData();
    void addSlug(const std::string &display, const std::string &id);
    void updateSlugsData();
    void setupGeneralPage();

    // Stores the window's values in the project; false (after a warning) when an address
    // field holds an invalid address.
    bool saveData();

    // Marks a toolbar button as the active one (position 0 is the extension button).
    void updateToolActive(int position);

    virtual bool validateEmails();
    virtual void uiCustomizations() = 0;
    virtual void showWindow(int flags) = 0;
    virtual bool canSaveData() = 0;

    // ---- Sending page, profiles and lists pages, footer and image links ----
    virtual void fillEmailServers();
    virtual void selectEmailServer(const Json::Value &reference);
    QIcon getIcon(const std::string &type);
    void setupEmailPage();
    void selectEmailList(int listId);
    // Opens the server dialog on the preset of a provider type, then shows what it stored.
    void newServer(const char *type);

    // Profiles and lists pages.
    void setProfilesData(const std::string &profilesDocument);
    void saveProfileColumns() override;
    void fillMoveToListMenu();
    std::vector<int> getSelectedProfiles();
    void setListsData(const std::string &listsDocument);
    void fillDuplicateListMenu();
    std::vector<int> getSelectedLists();

    // Branded footer and image links.
    void setFooters(const std::string &footersAnswer, const std::string &typeAnswer);
    int getTotalImagesToBeUpdated();

public slots:
    void loadEmailPage();
    void emailServerChanged(int index);
    void gmailNewServer();
    void outlookNewServer();
    void yahooNewServer();
    void aolNewServer();
    void iCloudNewServer();
    void othersNewServer();
    void editServer();
    void removeServer();
    void enableEmailToFields(int);
    void editListSelected();

    void loadProfilesPage();
    void checkAllProfiles();
    void editProfile();
    void removeProfile();
    void addProfile();
    void setProfilesFilter(const QString &text);
    void profilesDataChanged(const QModelIndex &, const QModelIndex &);
    void customMenuProfile(QPoint pos);
    void showProfileColumn(int column, bool show);
    void moveProfileToList();
    void loadListsPage();
    void checkAllLists();
    void editList();
    void removeList();
    void createList();
    void setListsFilter(const QString &text);
    void listsDataChanged(const QModelIndex &, const QModelIndex &);
    void duplicateList();

    void changeFooter(int index);
    void updateLinks();
    void cancelProcessUpdateLink();

public slots:
    virtual void setFlags(int flags);
    virtual void changePage(int page);

    void loadGeneralPage();
    void enableGoButton();
    void loginStartPressed();
    void loggedChangePressed();
    void loadLastValidCloudberth();
    void refreshSlugs();
    void adjustDialogSize();

    // The bottom-row road of the export and send check.
    void okCloseAndSave();
    void cancel();
    void sendEmail();
    void willLogin();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void restyle();

    // Closes the window for one of its own buttons (OK, Cancel, "Send test!"), which decide
    // the pending action themselves; a close the user starts otherwise is not marked.
    void closeForAction();
    bool closingForAction() const { return m_closingForAction; }

    std::string route(int type, const std::string &request = std::string());

    Ui_SettingsForm m_ui;
    DispatcherManager *m_dispatcher;
    CustomToolbar *m_toolbar = nullptr;
    std::string m_slugId;
    QString m_defaultDescription;
    QString m_defaultSubText;
    QString m_defaultEmailHint;
    QIcon m_gmailIcon;
    QIcon m_outlookIcon;
    QIcon m_yahooIcon;
    QIcon m_aolIcon;
    QIcon m_icloudIcon;
    QIcon m_othersIcon;
    int m_lastServerIndex = -1;
    int m_flags = 0;
    bool m_logged = false;
    ProfilesModel *m_profilesModel = nullptr;
    ListsModel *m_listsModel = nullptr;
    QByteArray m_listsHeaderState;
    QMenu *m_includeToListMenu = nullptr;
    QMenu *m_listsMenu = nullptr;
    QMenu *m_duplicateListMenu = nullptr;

private:
    void buildToolbar();
    void buildMenus();
    void connectControls();
    // Says once, on an e-mail page, that the stored e-mail servers could not be read and
    // under which names they were kept aside.
    void updateKeptServersNotice();

    std::shared_ptr<SessionCredentials> m_sessionCredentials;
    bool m_closingForAction = false;
    bool m_restylePending = false;
    QString m_keptServersNotice;
};
