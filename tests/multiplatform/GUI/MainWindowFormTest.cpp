/*
 * Checks a Qt main window at two stages: as the bare form leaves it, and as the application's
 * window constructor leaves it. The fixture tests run setupUi on a plain QMainWindow and compare
 * the actions, menus, toolbar and layout with tables written out here. The last test builds a
 * TestMainWindow instead and reads back the toolbar, hidden items and startup file. Resources must
 * be initialised before either kind of window is built. Most order-sensitive checks flatten
 * widgets into a QStringList, so a mismatch prints both whole sequences.
 */
#include "AppResources.h"
#include "TestMainWindow.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Expected state of one action. The strings are never null: an empty one stands for "none", and
// the test dereferences toolTip without a null check.
struct ActionRow
{
    const char *name;
    // Compared exactly, so a mnemonic "&" added to the form's text would fail the test.
    const char *text;
    const char *shortcut;
    // True expects Qt::ApplicationShortcut, false Qt::WindowShortcut, which is Qt's default. It is
    // checked even without a shortcut: actionClose_Exit has none but is still application-wide.
    bool app;
    // Empty means the tooltip is left unchecked, not that it must be empty.
    const char *toolTip;
    bool icon;
};

// Every action of the form, in the form's order.
const ActionRow kActions[] = {
        {"actionOpen", "Open...", "Ctrl+O", true, "", false},
        {"actionSave", "Save", "Ctrl+S", true, "", false},
        {"actionSave_As", "Save As...", "Ctrl+Shift+S", true, "", false},
        {"actionRevert_to_Saved_File", "Revert to Saved Project", "", false, "", false},
        {"actionClose_Exit", "Close/Exit", "", true, "", false},
        {"actionUndo", "Undo", "Ctrl+Z", true, "", false},
        {"actionRedo", "Redo", "Ctrl+Shift+Z", true, "", false},
        {"actionCut", "Cut", "Ctrl+X", true, "", false},
        {"actionCopy", "Copy", "Ctrl+C", true, "", false},
        {"actionPaste", "Paste", "Ctrl+V", true, "", false},
        {"actionDuplicate", "Duplicate", "Ctrl+D", true, "", false},
        {"actionSelectAll", "Select All", "Ctrl+A", true, "", false},
        {"actionHideToolBar", "Hide Toolbar", "", false, "", false},
        {"actionDefaultPreview", "Default", "Ctrl+P", true, "", true},
        {"actionPreview", "Preview", "Ctrl+K", true, "", true},
        {"actionGuideHelp", "The Postwright Manual", "", false, "", false},
        {"actionShare_App", "Like this App? Then share it!", "", false, "", false},
        {"actionFeature_Request", "Go here for feedback or feature request...", "", false, "",
         false},
        {"actionHuman_Support", "Need human support? We've them ready here...", "", false, "",
         false},
        {"actionSettings", "Campaign settings", "Ctrl+E", true, "Campaign settings", true},
        {"actionPreferences", "Preferences...", "", false, "", true},
        {"actionAbout", "About Postwright", "", false, "", false},
        {"actionInspector", "Inspector", "", false, "", false},
        {"actionLayoutPanel", "Layout", "Ctrl+1", true, "", false},
        {"actionElementsPanel", "Elements", "Ctrl+2", true, "", false},
        {"actionPropertiesPanel", "Design", "Ctrl+3", true, "", false},
        {"actionEditText", "Edit Text", "Ctrl+T", false, "", false},
        {"actionDelete", "Delete", "Del", false, "", false},
        {"actionResources", "Add images", "", false, "Add images", true},
        {"actionAddBlankPage", "Add Blank Variation", "", false, "", false},
        {"actionDuplicatePage", "Duplicate Current Variation", "", false, "", false},
        {"actionShowPages", "Manage Variations", "", false, "", false},
        {"actionExportAsEmail", "Export", "", false, "", true},
        {"actionSendEmail", "Send test", "", false, "Send test", true},
        {"actionProfiles", "Profiles", "", false, "Profiles", true},
        {"actionLists", "Lists", "", false, "Lists", true},
        {"actionEnter_Full_Screen", "Enter Full Screen", "Ctrl+Shift+F", false, "Enter Full Screen",
         false},
        {"actionNewBlank", "Blank", "Ctrl+Shift+N", false, "", false},
        {"actionNew", "Default", "Ctrl+N", false, "", false},
        {"actionShowStartupWizard", "Show welcome wizard", "", false, "", false},
};

// Entries of a menu by object name; separators are "-".
QStringList entries(const QMenu *menu)
{
    QStringList names;
    for (QAction *action : menu->actions()) {
        // Separators and submenu entries are both plain QActions, so they are told apart before
        // the name is read. A submenu is listed by the name of its QMenu, because the action that
        // opens it normally has no name of its own.
        if (action->isSeparator())
            names << "-";
        else if (action->menu())
            names << action->menu()->objectName();
        else
            names << action->objectName();
    }
    return names;
}

// Gives each test a newly built form on a fresh window. Resources are set up once for the suite,
// ahead of the first setupUi.
class MainWindowFormTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AppResources::init(); }
    void SetUp() override { form.setupUi(&window); }

    // Owns the widgets that setupUi creates, while form only points at them. Declared first, it is
    // destroyed last, so those pointers stay valid for the whole life of form.
    QMainWindow window;
    Ui_MainWindowClass form;
};

TEST_F(MainWindowFormTest, WindowProperties)
{
    // A plain QMainWindow starts without an object name, so this value can only come from setupUi.
    EXPECT_EQ(window.objectName(), "MainWindowClass");
    EXPECT_EQ(window.size(), QSize(916, 602));
    EXPECT_EQ(window.minimumSize(), QSize(916, 602));
    EXPECT_EQ(window.locale(), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(window.windowTitle().isEmpty());
    EXPECT_TRUE(window.autoFillBackground());
}

TEST_F(MainWindowFormTest, FortyActionsWithTheirTextsShortcutsAndIcons)
{
    // The pattern skips unnamed actions such as separators and submenu entries. With 40 distinct
    // rows each found by name below, a total of 40 also proves that the form has no action missing
    // from the table.
    const QList<QAction *> all = window.findChildren<QAction *>(QRegularExpression("^action"));
    EXPECT_EQ(all.size(), 40);
    for (const ActionRow &row : kActions) {
        auto *action = window.findChild<QAction *>(row.name);
        // ASSERT rather than EXPECT, because the lines below dereference the pointer; a missing
        // action ends the test here.
        ASSERT_NE(action, nullptr) << row.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(row.text)) << row.name;
        // An empty string yields an empty key sequence, so rows without a shortcut check that none
        // is set.
        EXPECT_EQ(action->shortcut(), QKeySequence(row.shortcut)) << row.name;
        EXPECT_EQ(action->shortcutContext(), row.app ? Qt::ApplicationShortcut : Qt::WindowShortcut)
                << row.name;
        // Qt derives a tooltip from the action's text when none is set, so comparing with "" would
        // fail for those rows.
        if (*row.toolTip) {
            EXPECT_EQ(action->toolTip(), row.toolTip) << row.name;
        }
        EXPECT_EQ(!action->icon().isNull(), row.icon) << row.name;
        // An icon built from a missing file can still be non-null. Rendering a pixmap shows that
        // the image really loads.
        if (row.icon) {
            EXPECT_FALSE(action->icon().pixmap(32, 32).isNull()) << row.name;
        }
    }
    EXPECT_TRUE(form.actionDefaultPreview->isIconVisibleInMenu());
    EXPECT_FALSE(form.actionSettings->isIconVisibleInMenu());
    EXPECT_EQ(form.actionSettings->menuRole(), QAction::TextHeuristicRole);
}

TEST_F(MainWindowFormTest, MenusAndTheirContentsInOrder)
{
    QStringList bar;
    // Every entry of the bar must be a menu, since menu() is dereferenced unchecked. Name and
    // title can differ, as in "menuPages:Variations".
    for (QAction *action : form.menuBar->actions())
        bar << action->menu()->objectName() + ":" + action->menu()->title();
    EXPECT_EQ(bar,
              QStringList({"menuFile:File", "menuEdit:Edit", "menuView:View", "menuActions:Actions",
                           "menuPages:Variations", "menuHelp:Help", "menuDevelop:Develop"}));

    // Separators count even where Qt would collapse them on screen: menuActions expects three in a
    // row and menuPages starts with one. An empty list means the form must leave that menu without
    // entries.
    const std::pair<QMenu *, QStringList> menus[] = {
            {form.menuFile,
             {"menuNewMenu", "-", "actionOpen", "menuOpen_Recents", "-", "actionExportAsEmail", "-",
              "actionSave", "actionSave_As", "actionRevert_to_Saved_File", "-",
              "actionClose_Exit"}},
            {form.menuNewMenu, {"actionNewBlank", "actionNew"}},
            {form.menuOpen_Recents, {}},
            {form.menuEdit,
             {"actionUndo", "actionRedo", "-", "actionCut", "actionCopy", "actionPaste",
              "actionDuplicate", "actionEditText", "actionDelete", "actionSelectAll"}},
            {form.menuView, {"actionHideToolBar", "-", "actionEnter_Full_Screen"}},
            {form.menuActions,
             {"actionSettings", "actionProfiles", "actionLists", "actionResources",
              "actionPreferences", "-", "menuPreview", "actionPreview", "actionSendEmail", "-", "-",
              "-", "menuGo_To", "menuSelect"}},
            {form.menuPreview, {"actionDefaultPreview"}},
            {form.menuGo_To, {"actionLayoutPanel", "actionElementsPanel", "actionPropertiesPanel"}},
            {form.menuSelect, {}},
            {form.menuPages,
             {"-", "actionAddBlankPage", "actionDuplicatePage", "-", "actionShowPages"}},
            {form.menuHelp,
             {"actionGuideHelp", "actionShowStartupWizard", "-", "actionShare_App",
              "actionFeature_Request", "actionHuman_Support", "-", "actionAbout"}},
            {form.menuDevelop, {"actionInspector"}},
    };
    for (const auto &menu : menus)
        EXPECT_EQ(entries(menu.first), menu.second) << menu.first->objectName().toStdString();

    // Covers the five submenus, whose titles the menu bar check above does not reach.
    const std::pair<QMenu *, const char *> titles[] = {
            {form.menuNewMenu, "New"},           {form.menuOpen_Recents, "Open Recents"},
            {form.menuPreview, "Preview on..."}, {form.menuGo_To, "Go to"},
            {form.menuSelect, "Select"},
    };
    for (const auto &title : titles)
        EXPECT_EQ(title.first->title(), title.second);
}

TEST_F(MainWindowFormTest, ToolbarAndCentralArea)
{
    CustomToolbar *bar = form.mainToolBar;
    EXPECT_FALSE(bar->isMovable());
    EXPECT_FALSE(bar->isFloatable());
    EXPECT_EQ(bar->allowedAreas(), Qt::TopToolBarArea);
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(window.toolBarArea(bar), Qt::TopToolBarArea);
    // QGridLayout returns -1 here when horizontal and vertical spacing differ, so 0 confirms both.
    EXPECT_EQ(form.gridLayout->spacing(), 0);
    EXPECT_EQ(form.gridLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(form.frameHidden->maximumSize(), QSize(0, 0));
    EXPECT_EQ(form.frameHidden->frameShape(), QFrame::NoFrame);
}

// What the window constructor makes of the form.
TEST(MainWindowDelegate, ToolbarOrderAndHiddenItemsAfterConstruction)
{
    // This test does not use the fixture, so it must initialise the resources itself.
    AppResources::init();
    TestMainWindow window({"postwright", "/tmp/first.pwt", "/tmp/second.pwt"});
    Ui_MainWindowClass &form = window.form();

    QStringList items;
    for (QAction *action : form.mainToolBar->actions()) {
        QWidget *widget = form.mainToolBar->widgetForAction(action);
        // Branch order matters. Tool buttons with a menu are listed by their text, padding
        // included, as in "button: Variations ". Labels come next, since they would also pass as
        // generic widgets. Other widgets count as spacers, with a maximum width of 5 giving
        // "spacer5". What remains are ordinary action buttons, listed by action name.
        if (auto *button = qobject_cast<QToolButton *>(widget); button && button->menu())
            items << "button:" + button->text();
        else if (qobject_cast<QLabel *>(widget))
            items << "icon";
        else if (widget && !qobject_cast<QToolButton *>(widget))
            items << (widget->maximumWidth() == 5 ? "spacer5" : "spacer");
        else
            items << action->objectName();
    }
    EXPECT_EQ(items,
              QStringList({"icon", "actionSettings", "spacer", "actionResources",
                           "button: Variations ", "actionPreview", "button:Preview on...",
                           "actionExportAsEmail", "actionSendEmail", "spacer", "actionProfiles",
                           "actionLists", "spacer5"}));
    EXPECT_EQ(window.pagesButton()->objectName(), "PagesButton");
    // Compares pointers: the button must open the form's own menu, not a copy with the same
    // entries.
    EXPECT_EQ(window.pagesButton()->menu(), form.menuPages);
    EXPECT_EQ(window.pagesButton()->popupMode(), QToolButton::MenuButtonPopup);
    // value(0) gives null for an empty menu, so that case fails the comparison instead of reading
    // out of range.
    EXPECT_EQ(window.previewOnButton()->menu()->actions().value(0), form.actionDefaultPreview);

    // isHidden reports an explicit hide. isVisible would be false for any widget in a window not
    // yet shown and would prove nothing; for the actions below it reads their own flag.
    EXPECT_TRUE(form.frameHidden->isHidden());
    EXPECT_FALSE(form.menuDevelop->menuAction()->isVisible());
    EXPECT_FALSE(form.actionInspector->isVisible());
    EXPECT_EQ(window.contextMenuPolicy(), Qt::NoContextMenu);
    // Two paths follow the program name in the arguments, and the first one is expected.
    EXPECT_EQ(window.fileToOpen(), "/tmp/first.pwt");
    EXPECT_TRUE(window.isRunning());
}

} // namespace
