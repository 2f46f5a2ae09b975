/*
 * Drives the settings window: its pages for the account, sending, profiles and lists. Requests go
 * out through route() as JSON text, and the answer, read back from the same string, fills the
 * widgets. Whenever the page or the flags change, changePage() first resets the conditional
 * controls and then lets the general or e-mail page show what m_flags and the log-in state call
 * for. Edits to profiles, lists and servers are followed by a refill from a freshly fetched
 * document. The closing buttons validate, store, close the window and then tell the application
 * whether the pending action goes on.
 */
#include "SettingsDelegate.h"

#include "AppConfig.h"
#include "AppController.h"
#include "BrightfenResourcesController.h"
#include "CloudberthLoginController.h"
#include "CustomMessageBox.h"
#include "CustomToolbar.h"
#include "DispatcherManager.h"
#include "EmailServersController.h"
#include "JsonHelper.h"
#include "ListsController.h"
#include "ListsModel.h"
#include "MenuText.h"
#include "NetworkController.h"
#include "PreferencesController.h"
#include "ProfilesController.h"
#include "ProfilesModel.h"
#include "ProfilesTableColumns.h"
#include "PublishController.h"
#include "RecipientData.h"
#include "ResourcesController.h"
#include "SessionCredentials.h"
#include "SettingsController.h"
#include "SmtpController.h"
#include "WebBrowserController.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QHideEvent>
#include <QMenu>
#include <QShowEvent>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QVariant>

#include <json/json.h>

#include <algorithm>
#include <limits>

namespace {

const char kDescriptionText[] =
        "<b>Why?—</b> In HTML emails, images need to be online. PWT automatically places them "
        "in your account on the Brightfen servers from where they will be delivered to all "
        "recipients. Also, when logged in PWT can fetch updates to the email code generator, "
        "assuring continued display consistency on all email clients.";
const char kImagesDescriptionText[] =
        "<b>Why?—</b> In HTML emails, images need to be stored online. PWT can automatically "
        "place them in your Brightfen account from where they will be delivered to all "
        "recipients.";
// %1 takes the image count that setupGeneralPage() gets from getTotalImagesToBeUpdated(); the tags
// need a label that shows rich text.
const char kImagesSubText[] =
        "Alternatively, you can place all images on a server yourself and add the correct link "
        "for each image. You must <b>update %1 image</b> link(s) before the email can be "
        "exported.";
const char kWebAddressImagesText[] =
        "You need to create a Brightfen web address in order to upload your images. "
        "Alternatively you will need to <b>update %1 image</b> link(s) to export or send "
        "without it.";
const char kUpdatesDescriptionText[] =
        "<b>Why?—</b> PWT benefits from regular updates to the email code generator for better "
        "display consistency across all email clients.";
const char kUpdatesSubText[] = "You can continue but please be aware that the email code "
                               "generator can’t be updated when not logged in.";
// %1 takes the phrase that namesPhrase() builds from the answer's keys, so it can stand for one
// name or several.
const char kKeptServersText[] =
        "Your saved email servers could not be read, so PWT kept them aside, unchanged, in its "
        "settings as %1. Please add your servers again.";
const char kInvalidEmailsText[] =
        "The following email addresses are invalid. Correct these and then try again.";

// The maker's host in the form's "create your address" link; the shipped settings may name
// another one.
const char kFormSiteUrl[] = "https://www.brightfen.com";

const int kToolbarIconSize = 32;
const int kToolbarLineHeight = 45;
// Sent as the "limit" of a validation request, so it applies to the text of one field, not to both
// fields together.
const int kEmailsLimit = 10;
const int kWarningWidth = 350;

// The general page makes its offer about images for any of these three flags. NeedLogin and
// MissingEmailSettings are left out because they have texts and buttons of their own.
bool hasImageFlags(int flags)
{
    return flags
            & (SettingsDelegate::ImagesNeedLogin | SettingsDelegate::MissingWebAddress
               | SettingsDelegate::HostedImagesNeedLogin);
}

// An invalid QVariant removes the dynamic property, so a style rule on "highlight" stops matching.
// A style sheet does not notice a property change by itself: after changing a highlight on a
// visible window, restyle() has to run.
void setHighlight(QWidget *widget, bool on)
{
    widget->setProperty("highlight", on ? QVariant("true") : QVariant());
}

// The names in an answer's "keys" as one phrase: "A", "A and B", "A, B and C".
QString namesPhrase(const Json::Value &answer)
{
    QStringList names;
    for (const Json::Value &key : JsonHelper::getArray(answer, "keys"))
        if (key.isString())
            names << QString::fromStdString(key.asString());
    // Catches the empty list as well as the single name, so takeLast() below has at least two
    // names to work on. No names give an empty phrase, which updateKeptServersNotice() reads as
    // nothing to tell.
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(", ") + " and " + last;
}

} // namespace

// dropFlags is taken away last, so a caller can remove even the window flags that are added here.
// The steps that follow depend on their order: the form first, then the toolbar and menus that
// attach to it, then the default texts, the connections and at the end the first page.
SettingsDelegate::SettingsDelegate(DispatcherManager *dispatcher, QWidget *parent,
                                   Qt::WindowFlags dropFlags)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
    , m_sessionCredentials(std::make_shared<SessionCredentials>())
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(
            ((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMaximizeButtonHint)
             | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint)
            & ~dropFlags);
    m_ui.setupUi(this);
    buildToolbar();
    buildMenus();

    // Both are read by the first loadGeneralPage() below, through changePage() and
    // setupGeneralPage(), so they need their values before it runs.
    m_flags = 0;
    m_logged = false;
    m_ui.labelDescriptionLogin->setText(tr(kDescriptionText));
    // The defaults are read back from the labels before any page has changed them. changePage()
    // and the page set-ups overwrite these labels and restore them from the three members, so a
    // text set later in the constructor would not be remembered.
    m_defaultDescription = m_ui.labelDescriptionLogin->text();
    m_defaultSubText = m_ui.labelSubTextLogin->text();
    m_defaultEmailHint = m_ui.labelEmailSettings->text();

    const std::string site = AppConfig::instance().shareSiteUrl();
    // rfind() with position 0 tests the prefix without searching the rest of the text. A
    // configured address that does not start with https leaves the form's link as it is.
    if (site.rfind("https://", 0) == 0) {
        QString link = m_ui.labelNoSlugs->text();
        link.replace(QLatin1String(kFormSiteUrl), QString::fromStdString(site));
        m_ui.labelNoSlugs->setText(link);
    }

    m_slugId.clear();
    m_gmailIcon = QIcon(":/App/images/icons/email-service-gmail-small.png");
    m_outlookIcon = QIcon(":/App/images/icons/email-service-outlook-small.png");
    m_yahooIcon = QIcon(":/App/images/icons/email-service-yahoo-small.png");
    m_aolIcon = QIcon(":/App/images/icons/email-service-aol-small.png");
    m_icloudIcon = QIcon(":/App/images/icons/email-service-icloud-small.png");
    m_othersIcon = QIcon(":/App/images/icons/email-service-others-small.png");

    connectControls();

    setHighlight(m_ui.pushButtonUpdateLinks, true);
    setHighlight(m_ui.pushButtonContinueWithoutUpdates, true);
    setHighlight(m_ui.pushButtonBrightfenImagesUpdateLinks, true);

    // Runs after connectControls(), so the page signals already have their receivers, and its
    // restyle() also covers the highlights set just above. The window is still hidden here, so
    // that restyling waits for showEvent().
    loadGeneralPage();
    enableGoButton();

    QHeaderView *header = m_ui.tableViewProfiles->horizontalHeader();
    header->setSectionsMovable(true);
    // Makes a right click on the header emit customContextMenuRequested, which connectControls()
    // has tied to customMenuProfile(); with the default policy the signal is not sent.
    header->setContextMenuPolicy(Qt::CustomContextMenu);
}

// The menus are also children of the window. Deleting a child takes it out of its parent's list,
// so the base destructor does not delete it a second time.
SettingsDelegate::~SettingsDelegate()
{
    delete m_profilesModel;
    delete m_listsModel;
    delete m_includeToListMenu;
    delete m_duplicateListMenu;
    delete m_listsMenu;
}

// The order in which the actions are added is the order updateToolActive() counts in. The dividing
// line is put before Profiles at the end, and being a frame rather than a tool button it does not
// shift those positions.
void SettingsDelegate::buildToolbar()
{
    m_toolbar = new CustomToolbar(this);
    m_toolbar->setObjectName("settingsToolBar");
    m_toolbar->setMovable(false);
    m_toolbar->setAllowedAreas(Qt::NoToolBarArea);
    m_toolbar->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_ui.verticalLayout_7->setMenuBar(m_toolbar);

    m_toolbar->addAction(m_ui.actionGeneral);
    m_toolbar->addAction(m_ui.actionEmail);
    m_toolbar->addAction(m_ui.actionProfiles);
    m_toolbar->addAction(m_ui.actionLists);

    auto *line = new QFrame(m_toolbar);
    line->setObjectName("lineToolbar");
    line->setStyleSheet("color: rgb(204, 204, 204);");
    line->setFrameShadow(QFrame::Plain);
    line->setFrameShape(QFrame::VLine);
    line->setMaximumHeight(kToolbarLineHeight);
    m_toolbar->insertWidget(m_ui.actionProfiles, line);
}

// The two menus that name lists stay empty here; fillMoveToListMenu() and fillDuplicateListMenu()
// fill them when the Profiles or Lists page is loaded. The menu objects live as long as the window
// and are just cleared and refilled, so the buttons that show them need no new setMenu().
void SettingsDelegate::buildMenus()
{
    m_includeToListMenu = new QMenu(this);
    m_ui.toolButtonIncludeToList->setMenu(m_includeToListMenu);

    m_listsMenu = new QMenu(this);
    QAction *newList = m_listsMenu->addAction(tr("New list"));
    connect(newList, &QAction::triggered, this, &SettingsDelegate::createList);
    QAction *duplicate = m_listsMenu->addAction(tr("Duplicate list"));
    m_duplicateListMenu = new QMenu(this);
    duplicate->setMenu(m_duplicateListMenu);
    m_ui.toolButtonCreateLists->setMenu(m_listsMenu);
}

// Several controls share a slot: the buttons of the empty sending page and those of the filled one
// create servers the same way, and both refresh buttons log in again. The slots run in the
// window's own thread as direct calls, which moveProfileToList() and duplicateList() need, because
// they ask sender() for the action that was chosen.
void SettingsDelegate::connectControls()
{
    using S = SettingsDelegate;
    Ui_SettingsForm &ui = m_ui;
    connect(ui.actionGeneral, &QAction::triggered, this, &S::loadGeneralPage);
    connect(ui.actionProfiles, &QAction::triggered, this, &S::loadProfilesPage);
    connect(ui.actionLists, &QAction::triggered, this, &S::loadListsPage);
    connect(ui.actionEmail, &QAction::triggered, this, &S::loadEmailPage);
    connect(ui.okPushButton, &QPushButton::clicked, this, &S::okCloseAndSave);
    connect(ui.pushButtonContinueWithoutUpdates, &QPushButton::clicked, this, &S::okCloseAndSave);
    connect(ui.cancelPushButton, &QPushButton::clicked, this, &S::cancel);
    connect(ui.pushButtonTestEmail, &QPushButton::clicked, this, &S::sendEmail);
    connect(ui.pushButtonUpdateLinks, &QPushButton::clicked, this, &S::updateLinks);
    connect(ui.pushButtonWillLogin, &QPushButton::clicked, this, &S::willLogin);
    connect(ui.pushButtonCancelProcess, &QPushButton::clicked, this, &S::cancelProcessUpdateLink);
    connect(ui.pushButtonBrightfenImagesUpdateLinks, &QPushButton::clicked, this,
            &S::cancelProcessUpdateLink);
    connect(ui.goPushButton, &QPushButton::clicked, this, &S::loginStartPressed);
    connect(ui.userEmailField, &QLineEdit::textChanged, this, &S::enableGoButton);
    connect(ui.userPasswordField, &QLineEdit::textChanged, this, &S::enableGoButton);
    connect(ui.changePushButton, &QPushButton::clicked, this, &S::loggedChangePressed);
    // clicked() reports the user's clicks but not setChecked(), so code that changes this box has
    // to call the slot itself, as loggedChangePressed() does.
    connect(ui.lastValidCredentialsCheckbox, &QCheckBox::clicked, this,
            &S::loadLastValidCloudberth);
    connect(ui.pushButtonRefresh, &QPushButton::clicked, this, &S::refreshSlugs);
    connect(ui.pushButtonRefreshAccount, &QPushButton::clicked, this, &S::refreshSlugs);
    connect(ui.comboBoxFooterType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &S::changeFooter);
    connect(ui.pushButtonEditServer, &QPushButton::clicked, this, &S::editServer);
    connect(ui.pushButtonRemoveServer, &QPushButton::clicked, this, &S::removeServer);
    connect(ui.toolButtonGmail, &QToolButton::clicked, this, &S::gmailNewServer);
    connect(ui.toolButtonAddGmail, &QToolButton::clicked, this, &S::gmailNewServer);
    connect(ui.toolButtonOutlook, &QToolButton::clicked, this, &S::outlookNewServer);
    connect(ui.toolButtonAddOutlook, &QToolButton::clicked, this, &S::outlookNewServer);
    connect(ui.toolButtonYahoo, &QToolButton::clicked, this, &S::yahooNewServer);
    connect(ui.toolButtonAddYahoo, &QToolButton::clicked, this, &S::yahooNewServer);
    connect(ui.toolButtonAol, &QToolButton::clicked, this, &S::aolNewServer);
    connect(ui.toolButtonAddAol, &QToolButton::clicked, this, &S::aolNewServer);
    connect(ui.toolButtonICloud, &QToolButton::clicked, this, &S::iCloudNewServer);
    connect(ui.toolButtonAddICloud, &QToolButton::clicked, this, &S::iCloudNewServer);
    connect(ui.toolButtonOthers, &QToolButton::clicked, this, &S::othersNewServer);
    connect(ui.toolButtonAddOthers, &QToolButton::clicked, this, &S::othersNewServer);
    connect(ui.pushButtonProfileCheckAll, &QPushButton::clicked, this, &S::checkAllProfiles);
    connect(ui.pushButtonProfileEdit, &QPushButton::clicked, this, &S::editProfile);
    connect(ui.pushButtonProfileRemove, &QPushButton::clicked, this, &S::removeProfile);
    connect(ui.toolButtonProfileAdd, &QToolButton::clicked, this, &S::addProfile);
    connect(ui.lineEditProfileSearch, &QLineEdit::textChanged, this, &S::setProfilesFilter);
    connect(ui.pushButtonCheckAllLists, &QPushButton::clicked, this, &S::checkAllLists);
    connect(ui.pushButtonEditList, &QPushButton::clicked, this, &S::editList);
    connect(ui.pushButtonRemoveList, &QPushButton::clicked, this, &S::removeList);
    connect(ui.lineEditFilterList, &QLineEdit::textChanged, this, &S::setListsFilter);
    connect(ui.buttonGroupEmailTo, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &S::enableEmailToFields);
    connect(ui.pushButtonAddList, &QPushButton::clicked, this, &S::createList);
    connect(ui.pushButtonEditListEmail, &QPushButton::clicked, this, &S::editListSelected);
    // currentChanged() comes only when the index really changes. Loading the page that is already
    // shown does not run changePage() through this connection.
    connect(ui.stackedWidget, &QStackedWidget::currentChanged, this, &S::changePage);
    connect(ui.tableViewProfiles->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &S::customMenuProfile);
}

// The request is copied because the answer comes back in the same string: whatever the handler
// leaves in the text is the return value. Without a dispatcher, or when the handler leaves the
// text alone, the caller gets its own request back.
std::string SettingsDelegate::route(int type, const std::string &request)
{
    std::string text = request;
    if (m_dispatcher)
        m_dispatcher->RouteMessage(type, text);
    return text;
}

// ---- Pages and sizing ----

int SettingsDelegate::getCurrentTab() const
{
    return m_ui.stackedWidget->currentIndex();
}

// Goes through the load methods rather than setting the index, so that the page's data and the
// toolbar mark follow. EmptyEmailPage is not accepted as an index: loadEmailPage() chooses between
// the two sending pages itself. Other values change nothing.
void SettingsDelegate::setCurrentTab(int const &index)
{
    switch (index) {
    case GeneralPage:
        loadGeneralPage();
        break;
    case EmailPage:
        loadEmailPage();
        break;
    case ProfilesPage:
        loadProfilesPage();
        break;
    case ListsPage:
        loadListsPage();
        break;
    default:
        break;
    }
}

// Just records the state; the log-in and logged-in frames change places at the next
// loadGeneralPage().
void SettingsDelegate::setShowLogged(bool const &logged)
{
    m_logged = logged;
}

// changePage() is called by hand here, directly or through loadCloudberthLoginFrame(), because
// setCurrentIndex() reports nothing when the general page is already in front. On arrival from
// another page it runs a second time through the signal, which is harmless since it starts from a
// reset.
void SettingsDelegate::loadGeneralPage()
{
    enableGoButton();
    if (m_logged) {
        m_ui.frameLogin->hide();
        m_ui.frameLogged->show();
        changePage(GeneralPage);
    } else {
        loadCloudberthLoginFrame();
    }
    m_ui.stackedWidget->setCurrentIndex(GeneralPage);
    updateToolActive(1);
}

void SettingsDelegate::loadCloudberthLoginFrame()
{
    m_ui.frameLogin->show();
    m_ui.frameLogged->hide();
    // Set before changePage(), which reaches setupGeneralPage() and its tests of m_logged; the
    // other order would lay the page out for the previous state.
    m_logged = false;
    m_ui.userEmailField->setFocus(Qt::OtherFocusReason);
    changePage(GeneralPage);
}

void SettingsDelegate::loadCloudberthLoggedFrame()
{
    m_ui.frameLogin->hide();
    m_ui.frameLogged->show();
    m_logged = true;
    changePage(GeneralPage);
}

// Callers pass 1 for General, 2 for Email, 3 for Profiles and 4 for Lists; no page uses index 0.
// Adding or moving a toolbar action means adjusting these numbers. Only direct children are
// searched, so buttons nested in other widgets do not count.
void SettingsDelegate::updateToolActive(int position)
{
    const QList<QToolButton *> buttons =
            m_toolbar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < buttons.size(); ++i) {
        QToolButton *button = buttons.at(i);
        button->setProperty("status", i == position ? QVariant("activated") : QVariant());
        // Setting the sheet again makes Qt evaluate the rules on "status" anew; the property alone
        // would not repaint the button.
        button->setStyleSheet(m_toolbar->styleSheet());
    }
}

// Unchanged flags return early, which spares a restyle and a resize. New flags lay out the current
// page again, because what it offers depends on them.
void SettingsDelegate::setFlags(int flags)
{
    if (flags == m_flags)
        return;
    m_flags = flags;
    changePage(m_ui.stackedWidget->currentIndex());
}

// Works in two steps: everything that a flag can bring up is put back to a neutral state, then the
// page's own set-up shows what it needs. A control that a set-up method shows must also be hidden
// in this block, or it would stay visible after the flags or the page have changed.
void SettingsDelegate::changePage(int page)
{
    m_ui.pushButtonWillLogin->hide();
    m_ui.pushButtonUpdateLinks->hide();
    m_ui.labelAreYouSure->hide();
    m_ui.frameUpdateLinksProcess->hide();
    m_ui.pushButtonCancelProcess->hide();
    m_ui.frameBrightfenImages->hide();
    m_ui.frameContinueWithoutUpdates->hide();
    m_ui.labelSubTextLogin->show();
    m_ui.frameCampaignInfo->show();

    m_ui.okPushButton->setText(tr("OK"));
    setHighlight(m_ui.okPushButton, false);
    restyle();

    if (page == GeneralPage) {
        setupGeneralPage();
    } else if (page == EmailPage || page == EmptyEmailPage) {
        setupEmailPage();
    } else {
        // The profile and list pages have no set-up of their own, so the log-in texts are returned
        // to their defaults here in case the general page had replaced them.
        m_ui.labelDescriptionLogin->setText(m_defaultDescription);
        m_ui.labelSubTextLogin->setText(m_defaultSubText);
    }
    updateKeptServersNotice();

    // Sized now, and once more when control is back in the event loop: the widgets just shown or
    // hidden may have layout work still queued, and the first result can miss it.
    adjustDialogSize();
    QTimer::singleShot(0, this, &SettingsDelegate::adjustDialogSize);
}

void SettingsDelegate::adjustDialogSize()
{
    // The position is taken before resizing and put back with the new size, so the window grows or
    // shrinks from its top left corner. A window at 200, 150 stays there; if either coordinate is
    // 0, only the size is changed.
    const int x = geometry().x();
    const int y = geometry().y();
    m_ui.stackedWidget->onCurrentChanged(m_ui.stackedWidget->currentIndex());
    adjustSize();
    if (x != 0 && y != 0)
        setGeometry(x, y, width(), height());
}

// Applies the style sheet again so that changed "highlight" properties take effect; a hidden
// window (filled at start-up) does it when it is shown, saving a whole re-polish per fill.
void SettingsDelegate::restyle()
{
    m_restylePending = !isVisible();
    if (!m_restylePending)
        setStyleSheet(styleSheet());
}

void SettingsDelegate::showEvent(QShowEvent *event)
{
    // Before the base class and the resize, so that the size is worked out with the final style.
    if (m_restylePending) {
        m_restylePending = false;
        setStyleSheet(styleSheet());
    }
    QDialog::showEvent(event);
    // changePage() may have run while the window was hidden, when the notice is not fetched.
    // isVisible() is already true inside a show event, so a window that opens on a sending page
    // gets its notice here.
    updateKeptServersNotice();
    adjustDialogSize();
}

void SettingsDelegate::hideEvent(QHideEvent *event)
{
    // A minimised window is still open: its notice stays.
    if (!event->spontaneous()) {
        // An empty notice lets updateKeptServersNotice() ask again the next time the window is
        // shown.
        m_keptServersNotice.clear();
        m_ui.labelServersKeptAside->hide();
    }
    QDialog::hideEvent(event);
}

// Taken only while the window is shown on an e-mail page, so that the person reads it where
// they meet their servers; it stays there until the window is hidden.
void SettingsDelegate::updateKeptServersNotice()
{
    const int page = m_ui.stackedWidget->currentIndex();
    const bool emailPage = page == EmailPage || page == EmptyEmailPage;
    // A notice already held is not asked for again, so moving between pages keeps its text and
    // merely hides or shows the label.
    if (emailPage && isVisible() && m_keptServersNotice.isEmpty()) {
        const QString names = namesPhrase(JsonHelper::readObject(
                route(PreferencesController::TakeKeptEmailServersNoticeMessage)));
        if (!names.isEmpty())
            m_keptServersNotice = tr(kKeptServersText).arg(names);
    }
    m_ui.labelServersKeptAside->setText(m_keptServersNotice);
    m_ui.labelServersKeptAside->setVisible(emailPage && !m_keptServersNotice.isEmpty());
}

// ---- General page ----

void SettingsDelegate::setupGeneralPage()
{
    // The account type decides just the upper part: "none" hides the web addresses, and any other
    // type shows either the table or, when it has no rows, the frame that says so. The flags then
    // choose the texts and buttons below.
    const Json::Value account = JsonHelper::readObject(
            route(CloudberthLoginController::GetCloudberthTypeAccountMessage));
    if (JsonHelper::getString(account, "type") == "none") {
        m_ui.frameAccountsSlugs->hide();
    } else {
        m_ui.frameAccountsSlugs->show();
        const bool rows = m_ui.tableAccountInfo->rowCount() > 0;
        m_ui.frameNoSlug->setVisible(!rows);
        m_ui.tableAccountInfo->setVisible(rows);
    }

    // Images are looked at before NeedLogin. With ImagesNeedLogin and NeedLogin both set and
    // nobody logged in, this block shows the image offer and returns, so the text about updates
    // does not appear. A logged-in user falls through instead and can still get the "Continue"
    // button from the next block.
    if (hasImageFlags(m_flags)) {
        const QString count = QString::number(getTotalImagesToBeUpdated());
        if (!m_logged) {
            m_ui.frameUpdateLinksProcess->show();
            m_ui.pushButtonUpdateLinks->show();
            m_ui.frameCampaignInfo->hide();
            m_ui.labelDescriptionLogin->setText(tr(kImagesDescriptionText));
            m_ui.labelSubTextLogin->setText(tr(kImagesSubText).arg(count));
            return;
        }
        m_ui.frameBrightfenImages->show();
        m_ui.frameCampaignInfo->hide();
        m_ui.labelBrightfenImages->setText(tr(kWebAddressImagesText).arg(count));
        m_ui.labelSubTextLogin->hide();
        m_ui.frameUpdateLinksProcess->hide();
    }

    if (m_flags & NeedLogin) {
        if (!m_logged) {
            m_ui.frameContinueWithoutUpdates->show();
            m_ui.frameCampaignInfo->hide();
            m_ui.labelDescriptionLogin->setText(tr(kUpdatesDescriptionText));
            m_ui.labelSubTextLogin->setText(tr(kUpdatesSubText));
            return;
        }
        // Preselects the first web address when none is known, so that saveData(), which takes
        // m_slugId from the selected row, finds one on "Continue".
        if (m_slugId.empty() && m_ui.tableAccountInfo->rowCount() > 0)
            m_ui.tableAccountInfo->selectRow(0);
        m_ui.frameCampaignInfo->hide();
        m_ui.buttonsFrame->show();
        m_ui.okPushButton->setText(tr("Continue"));
        setHighlight(m_ui.okPushButton, true);
        // changePage() restyled before this highlight was set, so the sheet has to be applied
        // again.
        restyle();
        return;
    }

    m_ui.labelDescriptionLogin->setText(m_defaultDescription);
    m_ui.labelSubTextLogin->setText(m_defaultSubText);
}

// Tied to both fields and also called on loading the page, so the button follows text that code
// has set or cleared. Only emptiness is tested; a blank space counts as input.
void SettingsDelegate::enableGoButton()
{
    m_ui.goPushButton->setEnabled(!m_ui.userEmailField->text().isEmpty()
                                  && !m_ui.userPasswordField->text().isEmpty());
}

// ---- Hosted account ----

void SettingsDelegate::setSessionCredentials(std::shared_ptr<SessionCredentials> credentials)
{
    // A null pointer is ignored: loggedChangePressed() uses m_sessionCredentials without testing
    // it, relying on the object made in the constructor or a later non-null one.
    if (credentials)
        m_sessionCredentials = std::move(credentials);
}

void SettingsDelegate::loginStartPressed()
{
    // The password is kept for the run by the network controller once the log-in succeeds.
    Json::Value request(Json::objectValue);
    request["userEmail"] = m_ui.userEmailField->text().toStdString();
    request["userPassword"] = m_ui.userPasswordField->text().toStdString();
    route(NetworkController::CloudberthStartGetAccountInfoMessage,
          JsonHelper::WriteJsonToString(request));
}

// Sends the whole log-in again with whatever the two fields hold now; there is no separate request
// for the web addresses alone.
void SettingsDelegate::refreshSlugs()
{
    loginStartPressed();
}

void SettingsDelegate::loggedChangePressed()
{
    // The account name is needed at the end to overwrite its stored record, so it is taken before
    // the field is cleared and before the session forgets its user. The typed name wins over the
    // session's; when both are empty, no record is written.
    std::string account = m_ui.userEmailField->text().toStdString();
    if (account.empty())
        account = m_sessionCredentials->user();

    m_logged = false;
    m_ui.userEmailField->clear();
    m_ui.userPasswordField->clear();
    m_ui.lastValidCredentialsCheckbox->setChecked(false);
    // setChecked() does not emit clicked(), so the new state is stored by this direct call.
    loadLastValidCloudberth();
    m_sessionCredentials->forget();
    route(CloudberthLoginController::NoneCloudberthAccountMessage);

    // Log-out leaves no stored password or account reply behind.
    if (!account.empty()) {
        Json::Value cleared(Json::objectValue);
        cleared["server_name"] = account;
        cleared["user_name"] = account;
        cleared["password"] = "";
        cleared["slugs"] = "";
        route(PreferencesController::SetCloudberthServerInfoMessage,
              JsonHelper::WriteJsonToString(cleared));
    }
    // Otherwise the next account's addresses would be matched against the one chosen under the old
    // account.
    m_slugId.clear();
}

// Stores the state of the check box in the preferences. In spite of the name, it fills in no
// credentials.
void SettingsDelegate::loadLastValidCloudberth()
{
    Json::Value request(Json::objectValue);
    request["remember_cloudberth"] = m_ui.lastValidCredentialsCheckbox->isChecked();
    route(PreferencesController::SetRememberCloudberthLastUserInfoMessage,
          JsonHelper::WriteJsonToString(request));
}

void SettingsDelegate::setLoggedUser(const std::string &email)
{
    m_ui.userEmailLabel->setText(QString::fromStdString(email));
}

// Leaves m_slugId alone, so after addSlug() has put in the new rows, updateSlugsData() can find
// the earlier choice again. addSlug() appends, so without this step a refill would double the
// rows.
void SettingsDelegate::resetCloudberthData()
{
    m_ui.tableAccountInfo->clearContents();
    m_ui.tableAccountInfo->setRowCount(0);
}

// The visible text is the display name; the id travels with the cell under Qt::UserRole, where
// saveData() and updateSlugsData() read it back.
void SettingsDelegate::addSlug(const std::string &display, const std::string &id)
{
    QTableWidget *table = m_ui.tableAccountInfo;
    const int row = table->rowCount();
    table->insertRow(row);
    auto *cell = new QTableWidgetItem(QString::fromStdString(display));
    cell->setData(Qt::UserRole, QString::fromStdString(id));
    table->setItem(row, 0, cell);
}

// Makes the selection and m_slugId agree once the table is filled. A single row is taken whatever
// the old choice was. With the ids "a", "b" and "c", a stored "b" selects row 1, while a stored
// "z" matches nothing and is cleared, leaving the choice to the user.
void SettingsDelegate::updateSlugsData()
{
    QTableWidget *table = m_ui.tableAccountInfo;
    const QString id = QString::fromStdString(m_slugId);
    int found = -1;
    for (int row = 0; row < table->rowCount() && found < 0; ++row) {
        const QTableWidgetItem *cell = table->item(row, 0);
        if (cell && cell->data(Qt::UserRole).toString() == id)
            found = row;
    }
    if (table->rowCount() == 1) {
        table->selectRow(0);
        const QTableWidgetItem *cell = table->item(0, 0);
        m_slugId = cell ? cell->data(Qt::UserRole).toString().toStdString() : std::string();
    } else if (found >= 0) {
        table->selectRow(found);
    } else {
        m_slugId.clear();
    }
}

// ---- Storing the values ----

bool SettingsDelegate::saveData()
{
    // Comes first, so that a bad address stops the storing before any message is sent;
    // validateEmails() has by then already told the user.
    if (!validateEmails())
        return false;
    // m_slugId is brought in line with the table before the two messages go out. Nothing selected
    // means an empty id. The answers are not used here.
    const QList<QTableWidgetItem *> selected = m_ui.tableAccountInfo->selectedItems();
    m_slugId = selected.isEmpty() ? std::string()
                                  : selected.first()->data(Qt::UserRole).toString().toStdString();
    route(SettingsController::GetSettingsMessage);
    route(PublishController::CheckSuccessNeedToBeShownMessage);
    return true;
}

// Checks the single recipient field and the From field, and passes over an empty one. Both are
// looked at before anything is shown; if both are bad, the From field, which comes second, is the
// one that is reported and focused.
bool SettingsDelegate::validateEmails()
{
    QLineEdit *bad = nullptr;
    std::string badEmails;
    for (QLineEdit *field : {m_ui.lineEditSingleEmailAddress, m_ui.smtpFrom}) {
        if (field->text().isEmpty())
            continue;
        Json::Value request(Json::objectValue);
        request["limit"] = kEmailsLimit;
        request["emails"] = field->text().toStdString();
        const Json::Value answer =
                JsonHelper::readObject(route(SmtpController::ValidateEmailAdressesMessage,
                                             JsonHelper::WriteJsonToString(request)));
        // Only an explicit verdict counts: a missing checker does not block storing.
        if (JsonHelper::hasBool(answer, "valid") && !JsonHelper::getBool(answer, "valid")) {
            bad = field;
            badEmails = JsonHelper::getString(answer, "bad_emails");
        }
    }
    if (!bad)
        return true;

    // Both fields are on the sending page, so it is brought up and the window put in front before
    // the question box opens over it.
    setCurrentTab(EmailPage);
    showWindow(m_flags);
    raise();
    activateWindow();
    CustomMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setText(tr(kInvalidEmailsText));
    box.setInformativeText(QString::fromStdString(badEmails));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setCustomWidth(kWarningWidth);
    box.exec();
    raise();
    activateWindow();
    // Set after exec() has returned: while the application-modal box is open, the window behind it
    // takes no input.
    bad->setFocus(Qt::OtherFocusReason);
    return false;
}

// ---- The export and send check's buttons ----

void SettingsDelegate::closeForAction()
{
    // close() delivers its close event before it returns, so the flag is up for exactly that time
    // and a close handler can tell a button's close from the user closing the window.
    m_closingForAction = true;
    close();
    m_closingForAction = false;
}

void SettingsDelegate::okCloseAndSave()
{
    if (!saveData())
        return;
    // Copied before the window closes, so the decision below rests on the flags that were shown
    // with the buttons even if closing changes m_flags.
    const int flags = m_flags;
    closeForAction();
    const Json::Value account = JsonHelper::readObject(
            route(CloudberthLoginController::GetCloudberthTypeAccountMessage));
    // The account type is asked for anew instead of trusting m_logged. An answer without a type
    // counts as logged in, since it differs from "none".
    const bool logged = JsonHelper::getString(account, "type") != "none";
    // A missing web address ends the pending action even for a logged-in user; the two log-in
    // flags end it only when nobody is logged in. ImagesNeedLogin alone with an account therefore
    // goes on to the continue request.
    if ((flags & MissingWebAddress)
        || (!logged && (flags & (ImagesNeedLogin | HostedImagesNeedLogin)))) {
        route(AppController::DoFinishProjectActionMessage);
        return;
    }
    Json::Value request(Json::objectValue);
    // With no flags the value is true; with MissingEmailSettings set it is false, although the
    // continue message is still sent.
    request["continue"] = !(flags & MissingEmailSettings);
    route(AppController::DoContinueProjectActionMessage, JsonHelper::WriteJsonToString(request));
}

void SettingsDelegate::cancel()
{
    // The pending action is ended before the window closes, and the fields are neither checked nor
    // stored.
    route(AppController::DoFinishProjectActionMessage);
    closeForAction();
}

// Unlike okCloseAndSave(), this looks at no flags: once the data is valid and stored, the window
// closes and the send is requested.
void SettingsDelegate::sendEmail()
{
    if (!saveData())
        return;
    closeForAction();
    route(AppController::SendEmailActionMessage);
}

// Gives up the pending action but leaves the window open for logging in. With the flags at 0,
// changePage() lays the page out without the offers that belonged to that action.
void SettingsDelegate::willLogin()
{
    route(AppController::DoFinishProjectActionMessage);
    m_flags = 0;
    changePage(m_ui.stackedWidget->currentIndex());
}

namespace {

const int kCheckColumnWidth = 40;
const int kQuestionWidth = 400;
// The data of the "None" entry, written by setFooters() and compared in changeFooter(). A real
// footer type must not use this word, or choosing it would remove the footer.
const char kNoFooter[] = "none";

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// For id 7 the request is {"id": 7}, the form shared by the edit, remove and duplicate messages of
// profiles and lists.
std::string idRequest(int id)
{
    Json::Value request(Json::objectValue);
    request["id"] = id;
    return JsonHelper::WriteJsonToString(request);
}

// The stored server record that a server entry carries as its data.
Json::Value entryRecord(const QComboBox *combo, int index)
{
    // An index outside the list gives an empty object instead of failing, so a caller that looks
    // for a field finds none.
    if (index < 0 || index >= combo->count())
        return Json::Value(Json::objectValue);
    return JsonHelper::readObject(combo->itemData(index).toString().toStdString());
}

// The trimmed "from" of a server record; empty when it has none.
QString fromOf(const Json::Value &record)
{
    return qs(JsonHelper::getString(record, "from")).trimmed();
}

// The removal question; true unless the user answers No.
bool confirmRemoval(QWidget *parent, const QString &text)
{
    CustomMessageBox box(parent);
    box.setWindowTitle("Warning");
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setCustomWidth(kQuestionWidth);
    return box.exec() != QMessageBox::No;
}

// "this profile" for one, "these profiles" for more.
QString removalText(const char *kind, size_t count)
{
    // The plural is made by adding "s", so kind must be a word for which that works, such as
    // "profile" or "list". Three lists give "these lists". Callers return before this when nothing
    // is checked, since 0 would also read as a plural.
    const bool one = count == 1;
    return QString("Are you sure you want to remove %1 %2%3?")
            .arg(one ? "this" : "these", kind, one ? "" : "s");
}

// One action per list of the lists document, in array order, carrying the list's id.
void addListActions(QMenu *menu, const std::string &listsDocument, SettingsDelegate *window,
                    void (SettingsDelegate::*slot)())
{
    // The caller clears the menu beforehand; QMenu::clear() deletes the actions the menu owns, and
    // their connections go with them. The slot gets no argument, so it has to find its list
    // through the data of sender().
    const Json::Value document = JsonHelper::readObject(listsDocument);
    for (const Json::Value &list : JsonHelper::getArray(document, "lists")) {
        if (!list.isObject())
            continue;
        QAction *action =
                menu->addAction(MenuText::literal(qs(JsonHelper::getString(list, "name"))));
        action->setData(RecipientData::idOf(list, "id"));
        QObject::connect(action, &QAction::triggered, window, slot);
    }
}

// The sum of two images-in-use records' "numberOfResourcesInUse", summed wide: two counts
// from outside answers cannot overflow.
int summedCount(const Json::Value &first, const Json::Value &second)
{
    const long long total =
            static_cast<long long>(JsonHelper::getInt(first, "numberOfResourcesInUse"))
            + JsonHelper::getInt(second, "numberOfResourcesInUse");
    // 2147483647 and 1 add up to 2147483648 in the wide type and are cut back to 2147483647 here,
    // before the conversion to int.
    return int(std::clamp<long long>(total, std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()));
}

} // namespace

// ---- Sending page ----

void SettingsDelegate::loadEmailPage()
{
    // The stored servers decide between the two sending pages: with at least one the form is
    // shown, with none the page for adding the first. The combo box is not filled here, so a
    // method that changes the servers calls fillEmailServers() before this.
    const Json::Value servers =
            JsonHelper::readObject(route(PreferencesController::GetEmailServersInfoMessage));
    if (!JsonHelper::getObject(servers, "email_servers").empty()) {
        m_ui.stackedWidget->setCurrentIndex(EmailPage);
        m_ui.lineEditSingleEmailAddress->setFocus(Qt::OtherFocusReason);
    } else {
        m_ui.stackedWidget->setCurrentIndex(EmptyEmailPage);
    }
    updateToolActive(2);
}

void SettingsDelegate::fillEmailServers()
{
    QComboBox *combo = m_ui.emailServerCombo;
    // A refill changes no From field.
    disconnect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &SettingsDelegate::emailServerChanged);
    const int remembered = combo->currentIndex();
    combo->clear();
    const Json::Value collection =
            JsonHelper::readObject(route(PreferencesController::GetEmailServersInfoMessage));
    // The servers are an object keyed by id, not an array, hence the walk over member names;
    // entries that are not objects are skipped.
    const Json::Value servers = JsonHelper::getObject(collection, "email_servers");
    // Member names are the ids as text, in ascending byte order ("10" before "2").
    for (const std::string &name : servers.getMemberNames()) {
        const Json::Value &record = servers[name];
        if (!record.isObject())
            continue;
        const std::string description = JsonHelper::getString(record, "description");
        // The entry shows the description or, when that is empty, the server name. Its data is the
        // whole record as JSON text, which editServer() and removeServer() send as their request
        // and entryRecord() parses again.
        combo->addItem(
                getIcon(JsonHelper::getString(record, "type")),
                qs(description.empty() ? JsonHelper::getString(record, "server") : description),
                qs(JsonHelper::WriteJsonToString(record)));
    }
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsDelegate::emailServerChanged);
    // The choice is remembered by position. With three entries and the last one, index 2,
    // selected, removing a server leaves a count of 2; index 2 is then out of range and the combo
    // keeps the entry it chose while filling.
    if (remembered >= 0 && remembered < combo->count())
        combo->setCurrentIndex(remembered);
}

// A type without a case, including the "smtp" that othersNewServer() asks for, gets the general
// icon.
QIcon SettingsDelegate::getIcon(const std::string &type)
{
    if (type == "gmail")
        return m_gmailIcon;
    if (type == "outlook")
        return m_outlookIcon;
    if (type == "yahoo")
        return m_yahooIcon;
    if (type == "aol")
        return m_aolIcon;
    if (type == "icloud")
        return m_icloudIcon;
    return m_othersIcon;
}

void SettingsDelegate::selectEmailServer(const Json::Value &reference)
{
    // An id of -1 means the default server, so the reference is first exchanged for the one in the
    // preferences. It is then looked up among the stored servers, and without a stored match or a
    // matching entry the selection stays as it was.
    Json::Value wanted = reference;
    if (JsonHelper::hasInt(wanted, "id") && JsonHelper::getInt(wanted, "id") == -1)
        wanted = JsonHelper::readObject(route(PreferencesController::GetDefaultEmailServerMessage));
    const Json::Value stored =
            JsonHelper::readObject(route(EmailServersController::FindEmailServerSettingsMessage,
                                         JsonHelper::WriteJsonToString(wanted)));
    if (!JsonHelper::hasInt(stored, "id"))
        return;
    const int id = JsonHelper::getInt(stored, "id");
    QComboBox *combo = m_ui.emailServerCombo;
    for (int index = 0; index < combo->count(); ++index) {
        const Json::Value entry = entryRecord(combo, index);
        if (!JsonHelper::hasInt(entry, "id") || JsonHelper::getInt(entry, "id") != id)
            continue;
        combo->setCurrentIndex(index);
        // Written by hand because setCurrentIndex() emits nothing when this entry was already
        // current; emailServerChanged() relies on it to know the previous server.
        m_lastServerIndex = index;
        // A From address that is already there is kept; the server's own is just a starting value.
        if (m_ui.smtpFrom->text().isEmpty())
            m_ui.smtpFrom->setText(fromOf(entry));
        return;
    }
}

void SettingsDelegate::emailServerChanged(int index)
{
    if (index < 0)
        return;
    QComboBox *combo = m_ui.emailServerCombo;
    // The previous server's From as stored; no previous entry has none.
    QString previousFrom;
    // The index may date from before a refill that left fewer entries, so it is tested before use.
    if (m_lastServerIndex >= 0 && m_lastServerIndex < combo->count()) {
        const Json::Value previous = JsonHelper::readObject(
                route(EmailServersController::FindEmailServerSettingsMessage,
                      combo->itemData(m_lastServerIndex).toString().toStdString()));
        previousFrom = qs(JsonHelper::getString(previous, "from"));
    }
    const QString from = m_ui.smtpFrom->text();
    // The From field follows the server unless the user has typed something else. If it holds A
    // and the previous server's From is A, it becomes the new server's B; a typed C stays.
    if (from.isEmpty() || from == previousFrom)
        m_ui.smtpFrom->setText(fromOf(entryRecord(combo, index)));
    // Last, because the look-up above still needs the previous index.
    m_lastServerIndex = index;
}

// The servers are read again when the message returns, whether or not one was added. The combo is
// filled before loadEmailPage(), which moves from the empty page to the form once the first server
// exists.
void SettingsDelegate::newServer(const char *type)
{
    Json::Value request(Json::objectValue);
    request["type"] = type;
    route(EmailServersController::ShowEmailServersDialogMessage,
          JsonHelper::WriteJsonToString(request));
    fillEmailServers();
    loadEmailPage();
}

void SettingsDelegate::gmailNewServer()
{
    newServer("gmail");
}

void SettingsDelegate::outlookNewServer()
{
    newServer("outlook");
}

void SettingsDelegate::yahooNewServer()
{
    newServer("yahoo");
}

void SettingsDelegate::aolNewServer()
{
    newServer("aol");
}

void SettingsDelegate::iCloudNewServer()
{
    newServer("icloud");
}

void SettingsDelegate::othersNewServer()
{
    newServer("smtp");
}

void SettingsDelegate::editServer()
{
    route(EmailServersController::ShowEmailServersDialogMessage,
          m_ui.emailServerCombo->currentData().toString().toStdString());
    fillEmailServers();
    loadEmailPage();
}

// After the last server is gone, loadEmailPage() finds none stored and switches to the empty page.
void SettingsDelegate::removeServer()
{
    if (!confirmRemoval(this, "Are you sure you want to remove this service?"))
        return;
    route(EmailServersController::RemoveEmailServerMessage,
          m_ui.emailServerCombo->currentData().toString().toStdString());
    fillEmailServers();
    loadEmailPage();
}

void SettingsDelegate::setupEmailPage()
{
    // changePage() has just set the OK button back to "OK", so the wording here lasts only while
    // MissingEmailSettings is set. When NeedLogin and ImagesNeedLogin are set as well, the test
    // button stays and OK keeps its plain text.
    if (m_flags & MissingEmailSettings) {
        if ((m_flags & NeedLogin) && (m_flags & ImagesNeedLogin)) {
            m_ui.pushButtonTestEmail->show();
        } else {
            // OK continues the pending send; a second "Send test!" beside it would start another.
            m_ui.pushButtonTestEmail->hide();
            m_ui.buttonsFrame->show();
            m_ui.okPushButton->setText("Send test!");
        }
        m_ui.labelEmailSettings->setText(
                "Everything looking good? Then go ahead and send that test! (Psssst. "
                "Subsequent tests can be send directly from the toolbar now too).");
    } else if (m_flags & HostedImagesNeedLogin) {
        m_ui.pushButtonTestEmail->hide();
    } else {
        m_ui.pushButtonTestEmail->show();
        // Puts back the form's own hint, which the first branch replaces.
        m_ui.labelEmailSettings->setText(m_defaultEmailHint);
    }
}

void SettingsDelegate::selectEmailList(int listId)
{
    // -1 stands for the default list of the preferences; when that has no id either, the search
    // goes on with -1.
    if (listId == -1)
        listId = JsonHelper::getInt(
                JsonHelper::readObject(route(PreferencesController::GetDefaultEmailListMessage)),
                "id", -1);
    QComboBox *combo = m_ui.comboBoxSendToList;
    for (int index = 0; index < combo->count(); ++index) {
        if (combo->itemData(index).toInt() == listId) {
            combo->setCurrentIndex(index);
            return;
        }
    }
    // No list with this id: the first entry is used, and an empty combo stays without a choice.
    combo->setCurrentIndex(0);
}

// The button id is ignored and the radio button itself is read, so the method can be called with
// any value to bring the fields in line. The list controls and the single address are never
// enabled together.
void SettingsDelegate::enableEmailToFields(int)
{
    const bool toList = m_ui.radioButtonSendToList->isChecked();
    m_ui.comboBoxSendToList->setEnabled(toList);
    m_ui.pushButtonEditListEmail->setEnabled(toList);
    m_ui.pushButtonAddList->setEnabled(toList);
    m_ui.lineEditSingleEmailAddress->setEnabled(!toList);
}

void SettingsDelegate::editListSelected()
{
    route(ListsController::ShowListDialogMessage,
          idRequest(m_ui.comboBoxSendToList->currentData().toInt()));
    setListsData(route(ListsController::GetListsMessage));
}

// ---- Profiles page ----

void SettingsDelegate::loadProfilesPage()
{
    // The column layout is saved before the refill, because setProfilesData() resets the header.
    saveProfileColumns();
    setProfilesData(route(ProfilesController::GetProfilesMessage));
    fillMoveToListMenu();
    m_ui.stackedWidget->setCurrentIndex(ProfilesPage);
    updateToolActive(3);
}

// The old model is handed to fill(), and what comes back is the model in use from then on, so no
// pointer to the old one should be kept across this call. The search text goes along too, which
// keeps the filter through a refill.
void SettingsDelegate::setProfilesData(const std::string &profilesDocument)
{
    m_ui.tableViewProfiles->horizontalHeader()->reset();
    m_profilesModel = ProfilesTableColumns::fill(
            m_dispatcher, m_ui.tableViewProfiles, m_profilesModel,
            JsonHelper::readObject(profilesDocument), m_ui.lineEditProfileSearch->text());
    connect(m_profilesModel, &QAbstractItemModel::dataChanged, this,
            &SettingsDelegate::profilesDataChanged);
    // Filling sends no dataChanged() to this window, as the connection has only just been made, so
    // the buttons are brought up to date by hand.
    profilesDataChanged(QModelIndex(), QModelIndex());
}

void SettingsDelegate::saveProfileColumns()
{
    ProfilesTableColumns::save(m_dispatcher, m_ui.tableViewProfiles, m_profilesModel);
}

void SettingsDelegate::fillMoveToListMenu()
{
    m_includeToListMenu->clear();
    // A disabled entry serves as the menu's heading and cannot be chosen; the lists follow below
    // the separator.
    m_includeToListMenu->addAction("Add to list")->setEnabled(false);
    m_includeToListMenu->addSeparator();
    addListActions(m_includeToListMenu, route(ListsController::GetListsMessage), this,
                   &SettingsDelegate::moveProfileToList);
}

std::vector<int> SettingsDelegate::getSelectedProfiles()
{
    return m_profilesModel ? m_profilesModel->getCheckedIds() : std::vector<int>();
}

// The changed range is ignored and the checked rows are counted afresh, so invalid indexes may be
// passed. With 0 checked the three buttons are off, with 1 all are on, and with 3 editing is off
// while removing and adding to a list stay on.
void SettingsDelegate::profilesDataChanged(const QModelIndex &, const QModelIndex &)
{
    const size_t checked = getSelectedProfiles().size();
    m_ui.pushButtonProfileEdit->setEnabled(checked == 1);
    m_ui.pushButtonProfileRemove->setEnabled(checked >= 1);
    m_ui.toolButtonIncludeToList->setEnabled(checked >= 1);
}

void SettingsDelegate::checkAllProfiles()
{
    if (m_profilesModel)
        m_profilesModel->checkAllItems();
}

void SettingsDelegate::setProfilesFilter(const QString &text)
{
    if (!m_profilesModel)
        return;
    m_profilesModel->setFilter(text.toStdString());
    // Rows the filter hides no longer count as checked.
    profilesDataChanged(QModelIndex(), QModelIndex());
}

// The button is enabled for exactly one checked profile, and back() is then that one. The test for
// none guards the call to back() on an empty vector.
void SettingsDelegate::editProfile()
{
    const std::vector<int> checked = getSelectedProfiles();
    if (checked.empty())
        return;
    route(ProfilesController::ShowProfilesDialogMessage, idRequest(checked.back()));
    setProfilesData(route(ProfilesController::GetProfilesMessage));
}

void SettingsDelegate::addProfile()
{
    // Sent without an id, unlike the edit request.
    route(ProfilesController::ShowProfilesDialogMessage);
    // As in loadProfilesPage(), the layout has to be saved before the refill resets the header.
    saveProfileColumns();
    setProfilesData(route(ProfilesController::GetProfilesMessage));
}

void SettingsDelegate::removeProfile()
{
    const std::vector<int> checked = getSelectedProfiles();
    if (checked.empty() || !confirmRemoval(this, removalText("profile", checked.size())))
        return;
    for (int id : checked)
        route(ProfilesController::RemoveProfileMessage, idRequest(id));
    // Written at once, not only at the next project save or quit: a crash keeps the removal
    // (of the profiles and of their memberships).
    route(ProfilesController::StoreProfilesMessage);
    route(ListsController::SaveListsMessage);
    saveProfileColumns();
    setProfilesData(route(ProfilesController::GetProfilesMessage));
    // The lists are shown again as well, because the removed profiles may have been members of
    // them.
    setListsData(route(ListsController::GetListsMessage));
}

void SettingsDelegate::customMenuProfile(QPoint pos)
{
    if (!m_profilesModel)
        return;
    // The profiles document is fetched for each opening of the menu, so it offers the columns as
    // they are now. A choice comes back through the callback to showProfileColumn(), which refills
    // the table.
    ProfilesTableColumns::popupMenu(
            this, m_ui.tableViewProfiles,
            JsonHelper::readObject(route(ProfilesController::GetProfilesMessage)), "First name",
            pos, [this](int column, bool show) { showProfileColumn(column, show); });
}

void SettingsDelegate::showProfileColumn(int column, bool show)
{
    ProfilesTableColumns::showColumn(m_dispatcher, m_ui.tableViewProfiles, m_profilesModel, column,
                                     show);
    setProfilesData(route(ProfilesController::GetProfilesMessage));
}

void SettingsDelegate::moveProfileToList()
{
    // Works only when an action of the list menu emitted the signal: sender() is null on a plain
    // call, and the method then does nothing.
    auto *action = qobject_cast<QAction *>(sender());
    const std::vector<int> checked = getSelectedProfiles();
    if (!action || checked.empty())
        return;
    Json::Value request(Json::objectValue);
    // For list 4 and the checked profiles 7 and 9 the request is {"id": 4, "profiles": [7, 9]};
    // the list id was put into the action by addListActions().
    request["id"] = action->data().toInt();
    request["profiles"] = Json::Value(Json::arrayValue);
    for (int id : checked)
        request["profiles"].append(id);
    const std::string list = route(ListsController::MoveProfilesToListMessage,
                                   JsonHelper::WriteJsonToString(request));
    // An empty answer is taken as no change, so nothing is stored or shown again.
    if (list.empty())
        return;
    route(ListsController::SaveListsMessage);
    setListsData(route(ListsController::GetListsMessage));
}

// ---- Lists page ----

void SettingsDelegate::loadListsPage()
{
    setListsData(route(ListsController::GetListsMessage));
    // The names in the duplicate menu are read again at each visit to the page.
    fillDuplicateListMenu();
    m_ui.stackedWidget->setCurrentIndex(ListsPage);
    updateToolActive(4);
}

// Serves two places at once: the table of the Lists page and the combo box of the sending page.
// That is why methods on either page call it after a change to the lists.
void SettingsDelegate::setListsData(const std::string &listsDocument)
{
    ListsModel *old = m_listsModel;
    m_listsModel = new ListsModel(listsDocument, m_dispatcher, this,
                                  m_ui.lineEditFilterList->text().toStdString());
    // The view is given the new model before the old one is deleted, so it never points to a
    // deleted model.
    m_ui.tableViewLists->setModel(m_listsModel);
    delete old;
    QHeaderView *header = m_ui.tableViewLists->horizontalHeader();
    header->resizeSection(0, kCheckColumnWidth);
    connect(m_listsModel, &QAbstractItemModel::dataChanged, this,
            &SettingsDelegate::listsDataChanged);
    // A new model reports no change by itself, so the edit and remove buttons are set by this
    // call.
    listsDataChanged(QModelIndex(), QModelIndex());
    // The first fill records the header's state; later fills bring it back.
    if (!m_listsHeaderState.isEmpty())
        header->restoreState(m_listsHeaderState);
    else
        m_listsHeaderState = header->saveState();

    QComboBox *combo = m_ui.comboBoxSendToList;
    const int remembered = combo->currentIndex();
    combo->clear();
    const Json::Value document = JsonHelper::readObject(listsDocument);
    for (const Json::Value &list : JsonHelper::getArray(document, "lists")) {
        if (list.isObject())
            combo->addItem(qs(JsonHelper::getString(list, "name")),
                           RecipientData::idOf(list, "id"));
    }
    // The choice is restored by position. On the first fill the remembered index is -1, which
    // leaves the combo without a choice until selectEmailList() or the user makes one; a position
    // past the new end has the same effect.
    combo->setCurrentIndex(remembered);
}

void SettingsDelegate::fillDuplicateListMenu()
{
    m_duplicateListMenu->clear();
    addListActions(m_duplicateListMenu, route(ListsController::GetListsMessage), this,
                   &SettingsDelegate::duplicateList);
}

std::vector<int> SettingsDelegate::getSelectedLists()
{
    return m_listsModel ? m_listsModel->getCheckedIds() : std::vector<int>();
}

// Follows the rule of the profile buttons: editing needs exactly one checked list, removing at
// least one.
void SettingsDelegate::listsDataChanged(const QModelIndex &, const QModelIndex &)
{
    const size_t checked = getSelectedLists().size();
    m_ui.pushButtonEditList->setEnabled(checked == 1);
    m_ui.pushButtonRemoveList->setEnabled(checked >= 1);
}

void SettingsDelegate::checkAllLists()
{
    if (m_listsModel)
        m_listsModel->checkAllItems();
}

void SettingsDelegate::setListsFilter(const QString &text)
{
    if (!m_listsModel)
        return;
    m_listsModel->setFilter(text.toStdString());
    // Called by hand so that the buttons are worked out again for the filtered table.
    listsDataChanged(QModelIndex(), QModelIndex());
}

void SettingsDelegate::editList()
{
    const std::vector<int> checked = getSelectedLists();
    if (checked.empty())
        return;
    route(ListsController::ShowListDialogMessage, idRequest(checked.back()));
    setListsData(route(ListsController::GetListsMessage));
}

// Used by the "New list" menu entry and by the add button of the sending page. The answer is kept
// from before the refill, since its id is needed afterwards to find the new entry in the combo
// box.
void SettingsDelegate::createList()
{
    const Json::Value created =
            JsonHelper::readObject(route(ListsController::ShowListDialogMessage));
    setListsData(route(ListsController::GetListsMessage));
    int id = -1;
    // Without a usable id, or with -1, there is no new list to select; the tables have been
    // refilled all the same.
    if (!RecipientData::readId(created, "id", id) || id == -1)
        return;
    QComboBox *combo = m_ui.comboBoxSendToList;
    for (int index = 0; index < combo->count(); ++index) {
        if (combo->itemData(index).toInt() == id) {
            combo->setCurrentIndex(index);
            return;
        }
    }
}

// Like moveProfileToList(), it learns the list from the action that sent the signal and does
// nothing on a plain call.
void SettingsDelegate::duplicateList()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    route(ListsController::DuplicateListMessage, idRequest(action->data().toInt()));
    route(ListsController::SaveListsMessage);
    setListsData(route(ListsController::GetListsMessage));
}

void SettingsDelegate::removeList()
{
    const std::vector<int> checked = getSelectedLists();
    if (checked.empty() || !confirmRemoval(this, removalText("list", checked.size())))
        return;
    for (int id : checked)
        route(ListsController::RemoveListsMessage, idRequest(id));
    // One save after the loop covers all the removals.
    route(ListsController::SaveListsMessage);
    setListsData(route(ListsController::GetListsMessage));
}

// ---- Branded footer and image links ----

void SettingsDelegate::setFooters(const std::string &footersAnswer, const std::string &typeAnswer)
{
    const Json::Value footers =
            JsonHelper::getObject(JsonHelper::readObject(footersAnswer), "footers");
    const std::string current = JsonHelper::getString(JsonHelper::readObject(typeAnswer), "type");
    QComboBox *combo = m_ui.comboBoxFooterType;
    // Filling tells the page nothing.
    disconnect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &SettingsDelegate::changeFooter);
    combo->clear();
    // Added first, so the combo selects it on its own; it stays the choice when no footer type
    // equals the current one.
    combo->addItem("None", kNoFooter);
    for (const std::string &type : footers.getMemberNames()) {
        combo->addItem(qs(JsonHelper::getString(footers[type], "name")), qs(type));
        // The entry just added is at count() - 1. For the types "a" and "b" with "b" current, the
        // entries are None, a and b, the count is 3 and index 2 is selected.
        if (type == current)
            combo->setCurrentIndex(combo->count() - 1);
    }
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsDelegate::changeFooter);
}

void SettingsDelegate::changeFooter(int index)
{
    // A combo box without a current entry reports -1, for which there is no type to send.
    if (index < 0)
        return;
    const std::string type = m_ui.comboBoxFooterType->itemData(index).toString().toStdString();
    Json::Value request(Json::objectValue);
    if (type == kNoFooter) {
        request["method"] = WebBrowserController::RemoveEditorFooter;
    } else {
        Json::Value params(Json::objectValue);
        params["type"] = type;
        request["method"] = WebBrowserController::SetEditorFooter;
        // The parameters go in as JSON text inside the JSON request, so they are encoded twice.
        request["params"] = JsonHelper::WriteJsonToString(params);
    }
    route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(request));
}

// Adds the project's own images in use and the hosted ones. The sum is what the offers on the
// general page name, and cancelProcessUpdateLink() gathers the same two groups.
int SettingsDelegate::getTotalImagesToBeUpdated()
{
    const Json::Value own =
            JsonHelper::readObject(route(ResourcesController::GetResourcesInUseMessage));
    return summedCount(own,
                       JsonHelper::readObject(route(
                               BrightfenResourcesController::GetBrightfenResourcesInUseMessage)));
}

// Only opens the second step: the first button gives way to the question, with one button for
// logging in instead and one for going ahead. Nothing is sent until one of those is pressed.
void SettingsDelegate::updateLinks()
{
    m_ui.pushButtonUpdateLinks->hide();
    m_ui.labelAreYouSure->show();
    m_ui.pushButtonWillLogin->show();
    m_ui.pushButtonCancelProcess->show();
}

void SettingsDelegate::cancelProcessUpdateLink()
{
    okCloseAndSave();
    // Every image that the count of the offer names: the hosted-service images the page uses,
    // then the project's own.
    Json::Value images = JsonHelper::readObject(
            route(BrightfenResourcesController::GetBrightfenResourcesInUseMessage));
    const Json::Value own =
            JsonHelper::readObject(route(ResourcesController::GetResourcesInUseMessage));
    // With no hosted images the project's answer is used as it is, and with none of the project's
    // own the hosted answer stays unchanged. Only when both have some are they merged.
    if (JsonHelper::getInt(images, "numberOfResourcesInUse") == 0) {
        images = own;
    } else if (JsonHelper::getInt(own, "numberOfResourcesInUse") > 0) {
        Json::Value list = JsonHelper::getArray(images, "resourcesInUse");
        for (const Json::Value &image : JsonHelper::getArray(own, "resourcesInUse"))
            list.append(image);
        images["resourcesInUse"] = list;
        // images still holds its own count when the sum is taken: 2 hosted and 3 own images give a
        // list of 5, hosted ones first, and the number 5.
        images["numberOfResourcesInUse"] = summedCount(images, own);
    }
    Json::Value request(Json::objectValue);
    request["method"] = WebBrowserController::CancelImageLinkUpdate;
    request["params"] = images;
    route(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(request));
}
