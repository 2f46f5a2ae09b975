// The resources window of the Linux build with the real resources controller, the real file
// services and the file-and-folder picker, driven as a user would.
#include "../../multiplatform/Controllers/ResourcesTestSupport.h"

#include "AppResources.h"
#include "PathPickerDialog.h"
#include "PreferencesController.h"
#include "ResourcesFilesModel.h"
#include "ResourcesFolderModel.h"
#include "ResourcesLinuxDelegate.h"
#include "WebBrowserLinuxController.h"
#include "WebBrowserLinuxDelegate.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <algorithm>
#include <functional>
#include <utility>

using namespace ResourcesTestSupport;

namespace {

using R = ResourcesController;
using World = ResourcesWorld<ResourcesLinuxDelegate>;

// Runs action on the next modal window that opens (within about 10 seconds).
void onModal(std::function<void(QWidget *)> action)
{
    // The counter lives on the heap because the polling goes on after onModal has returned.
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, tries, poll] {
        // The action runs inside the event loop of the modal window. It has to close that window,
        // or the click or request that opened it never returns to the test.
        if (QWidget *modal = QApplication::activeModalWidget()) {
            action(modal);
            return;
        }
        // After the last try the polling ends without a failure and the action has not run. A test
        // therefore has to check something that only the action or its answer can bring about.
        if (++*tries < 500)
            QTimer::singleShot(20, *poll);
    };
    // Even a delay of 0 waits for an event loop to run. So onModal is called before the step that
    // opens the window, and the action finds the window once that step blocks.
    QTimer::singleShot(0, *poll);
}

QPushButton *button(QWidget *window, const char *name)
{
    return window->findChild<QPushButton *>(name);
}

QListView *fileList(World &world)
{
    return world.window.findChild<QListView *>("resourcesFilesView");
}

QTreeView *folderTree(World &world)
{
    return world.window.findChild<QTreeView *>("resourcesFolderView");
}

std::vector<std::string> shownFiles(World &world)
{
    // Names come in the row order of the model, so a test can use a position in this list as a row
    // number. A list view without a model gives an empty result.
    std::vector<std::string> names;
    QAbstractItemModel *model = fileList(world)->model();
    for (int row = 0; model && row < model->rowCount(); ++row)
        names.push_back(model->index(row, 0).data().toString().toStdString());
    return names;
}

void importPicked(World &world, const std::vector<std::string> &paths)
{
    world.window.findChild<QTreeView *>("resourcesFolderView");
    // Types the first entry of paths into the picker, so paths must not be empty. The lambda
    // copies paths since it runs later, from the timer, while the click at the end is blocked by
    // the open picker. When that click returns, the picker has closed.
    onModal([paths](QWidget *modal) {
        auto *picker = qobject_cast<PathPickerDialog *>(modal);
        ASSERT_NE(nullptr, picker);
        auto *field = picker->findChild<QLineEdit *>("pathField");
        field->setText(QString::fromStdString(paths.front()));
        QTest::keyClick(field, Qt::Key_Return);
        button(picker, "okButton")->click();
    });
    button(&world.window, "addFileButton")->click();
}

int idOfPath(World &world, const std::string &path)
{
    // Asks the controller and not the window, so the id does not depend on which folder is on
    // show. The path is compared in the stored form, such as "./b.png".
    const Json::Value files = json(world.route(R::GetResourcesFileListMessage));
    for (const Json::Value &file : files) {
        if (JsonHelper::getString(file, "path") == path)
            return JsonHelper::getInt(file, "id");
    }
    return -1;
}

// A file of the root folder imported without the window.
void importFile(World &world, const fs::path &file)
{
    Json::Value batch(Json::objectValue);
    batch["path"] = file.string();
    batch["parent_id"] = 0;
    batch["use_dialog"] = false;
    ASSERT_NE("", world.route(R::BatchFolderFilesMessage, text(batch)));
}

// A real click of the mouse on a row of the file list.
void clickFile(World &world, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The rectangle is in viewport coordinates, which is why the click goes to the viewport and
    // not to the list. A row that does not exist, such as the -1 of rowOf, has an empty rectangle
    // and fails here; the assertion leaves only this helper, and the calling test goes on.
    QListView *list = fileList(world);
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    ASSERT_FALSE(rect.isEmpty()) << row;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
}

std::vector<std::string> selectedFiles(World &world)
{
    // The selection model promises no order, so the indexes are sorted to give the names by row,
    // whatever the order of the clicks.
    QModelIndexList rows = fileList(world)->selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (const QModelIndex &row : rows)
        names.push_back(row.data().toString().toStdString());
    return names;
}

int rowOf(World &world, const std::string &name)
{
    const std::vector<std::string> names = shownFiles(world);
    const auto at = std::find(names.begin(), names.end(), name);
    // A name that is not shown gives -1.
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

// Presses Remove and answers the question with Yes; the question's text and details.
std::pair<std::string, std::string> removeConfirmed(World &world)
{
    // Filled in by the action while the click below is blocked, which makes the capture by
    // reference sound: the click returns only after the answer. Both strings stay empty if no
    // question came up.
    std::pair<std::string, std::string> question;
    onModal([&question](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(nullptr, box);
        question = {box->text().toStdString(), box->informativeText().toStdString()};
        box->button(QMessageBox::Yes)->click();
    });
    button(&world.window, "removeFileButton")->click();
    return question;
}

// Loads the application's resources once for the whole suite. Nothing else is shared: each test
// builds its own World, so files, folders and prepared answers do not carry over from one test to
// the next.
class ResourcesWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AppResources::init(); }
};

} // namespace

TEST_F(ResourcesWindow, PreparesItsLabelsAndTreeForEachType)
{
    struct Case
    {
        const char *request;
        const char *add;
        const char *remove;
    };
    const Case cases[] = {
            {"", "Add Images/Folders", "Remove Image"},
            {"{\"type\":\"any\"}", "Add Images/Folders", "Remove File"},
            {"{\"type\":\"stylesheet\"}", "Add Stylesheets", "Remove Stylesheet"},
            {"{\"type\":\"script\"}", "Add Scripts", "Remove Script"},
    };
    // One World serves all the cases, so a label left over from the type before would be noticed.
    // The first two cases differ only in the Remove button: no type says "Remove Image", while
    // "any" says "Remove File".
    World world;
    world.route(R::NewResourcesMessage);
    for (const Case &c : cases) {
        EXPECT_EQ("", world.route(R::ShowResourcesWindowMessage, c.request));
        EXPECT_TRUE(world.window.isVisible());
        EXPECT_EQ(c.add, button(&world.window, "addFileButton")->text().toStdString());
        EXPECT_EQ(c.remove, button(&world.window, "removeFileButton")->text().toStdString());
        // Cancel shows only when the window is used to choose a file, as
        // PickerAnswersTheChosenFileOrNothing checks.
        EXPECT_FALSE(button(&world.window, "cancelButton")->isVisible());
        EXPECT_FALSE(button(&world.window, "addFolderButton")->isVisible());
        EXPECT_EQ("OK", button(&world.window, "okButton")->text().toStdString());
    }
    EXPECT_EQ("Project Resources", world.window.windowTitle().toStdString());
    EXPECT_EQ(885, world.window.minimumWidth());
    // The root folder and socialicons; the hidden shared folder is left out.
    QAbstractItemModel *tree = folderTree(world)->model();
    ASSERT_EQ(1, tree->rowCount());
    const QModelIndex root = tree->index(0, 0);
    EXPECT_EQ("/ (root folder)", root.data().toString().toStdString());
    ASSERT_EQ(1, tree->rowCount(root));
    EXPECT_EQ("socialicons", tree->index(0, 0, root).data().toString().toStdString());
    EXPECT_EQ("Folders", tree->headerData(0, Qt::Horizontal).toString().toStdString());
    // The root folder cannot be renamed in the tree, but a folder below it can.
    EXPECT_FALSE(tree->flags(root) & Qt::ItemIsEditable);
    EXPECT_TRUE(tree->flags(tree->index(0, 0, root)) & Qt::ItemIsEditable);
    // The row asked for here is the root folder itself, and the model has to refuse to drop it.
    EXPECT_FALSE(tree->removeRows(0, 1, QModelIndex()));
    EXPECT_FALSE(tree->data(root, Qt::DecorationRole).value<QIcon>().isNull());
    world.window.hide();
}

TEST_F(ResourcesWindow, ImportsThroughThePickerAndSelectsTheLastFile)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("picked");
    writeImage((from / "one.png").string(), 400, 200);
    writeImage((from / "notes.txt").string());
    // The preferences are a prepared answer here: the folder of the sources is handed out as the
    // last one used.
    Json::Value last(Json::objectValue);
    last["path"] = from.string();
    world.preferences.answer(PreferencesController::GetLastResourcesPathMessage, text(last));
    world.route(R::ShowResourcesWindowMessage);

    importPicked(world, {(from / "one.png").string()});
    EXPECT_EQ((std::vector<std::string> {"one.png"}), shownFiles(world));
    // The imported file becomes the current row without a click.
    EXPECT_EQ(0, fileList(world)->currentIndex().row());
    EXPECT_TRUE(fs::is_regular_file(world.master() / "one.png"));
    // The next picker opens in the folder of the first choice.
    const std::vector<std::string> stored =
            world.preferences.requests(PreferencesController::SetLastResourcesPathMessage);
    // One import stores the folder exactly once; the value is the folder of the picked file, not
    // the file's own path.
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(from.string(), JsonHelper::pathOf(stored[0]));
    // The progress dialog showed the path and closed again.
    EXPECT_FALSE(world.progress.isVisible());
    EXPECT_NE("File", world.progress.findChild<QLabel *>("labelFile")->text().toStdString());

    // Thumbnails: 400 x 200 fits 128 x 64.
    const QPixmap thumbnail =
            fileList(world)->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(QSize(128, 64), thumbnail.size());

    // A picked text file is not offered: the picker refuses it and stays open until Cancel.
    onModal([&](QWidget *modal) {
        auto *field = modal->findChild<QLineEdit *>("pathField");
        field->setText(QString::fromStdString((from / "notes.txt").string()));
        button(modal, "okButton")->click();
        EXPECT_TRUE(modal->isVisible());
        button(modal, "cancelButton")->click();
    });
    button(&world.window, "addFileButton")->click();
    EXPECT_EQ((std::vector<std::string> {"one.png"}), shownFiles(world));
    world.window.hide();
}

TEST_F(ResourcesWindow, PickerAnswersTheChosenFileOrNothing)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("choose");
    writeImage((from / "a.png").string());
    writeImage((from / "b.png").string());
    world.route(R::ShowResourcesWindowMessage);
    importPicked(world, {(from / "a.png").string()});
    importPicked(world, {(from / "b.png").string()});
    world.window.hide();

    // Opens the window as a chooser and gives back its answer. Here the modal window is the
    // resources window itself, not a dialog on top of it. The request at the end blocks until the
    // action has set the row and pressed the named button; a row of -1 stands for no selection.
    const auto choose = [&](int row, const char *buttonName) {
        onModal([&world, row, buttonName](QWidget *modal) {
            EXPECT_EQ(&world.window, modal);
            EXPECT_TRUE(button(modal, "cancelButton")->isVisible());
            EXPECT_EQ("Select", button(modal, "okButton")->text().toStdString());
            QListView *list = fileList(world);
            if (row >= 0)
                list->setCurrentIndex(list->model()->index(row, 0));
            else
                list->setCurrentIndex(QModelIndex());
            button(modal, buttonName)->click();
        });
        return json(world.route(R::SelectFromResourceWindowMessage));
    };
    // Row 1 is b.png, the second file imported.
    const Json::Value chosen = choose(1, "okButton");
    EXPECT_EQ("./b.png", JsonHelper::getString(chosen, "path"));
    EXPECT_EQ(idOfPath(world, "./b.png"), JsonHelper::getInt(chosen, "id"));
    // Cancel answers an empty object even though row 0 is selected, and OK does the same when
    // nothing is selected. A caller therefore has to look for the path and cannot tell the two
    // cases apart.
    EXPECT_EQ("{}\n", text(choose(0, "cancelButton")));
    EXPECT_EQ("{}\n", text(choose(-1, "okButton")));
}

TEST_F(ResourcesWindow, RemovesFilesAndFoldersAfterAskingOnce)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("many");
    for (const char *name : {"a.png", "b.png", "c.png", "d.png"})
        writeImage((from / name).string());
    world.route(R::ShowResourcesWindowMessage);
    for (const char *name : {"a.png", "b.png", "c.png", "d.png"})
        importPicked(world, {(from / name).string()});
    ASSERT_EQ(4u, shownFiles(world).size());

    QListView *list = fileList(world);
    list->clearSelection();
    // The rows have a gap on purpose: taking out row 0 moves the later ones up, so a removal by
    // stale row numbers would hit the wrong file. Only row 2, c.png, may remain.
    for (int row : {0, 1, 3})
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    std::string question;
    onModal([&question](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(nullptr, box);
        question = box->text().toStdString();
        EXPECT_EQ("Warning", box->windowTitle().toStdString());
        box->button(QMessageBox::Yes)->click();
    });
    button(&world.window, "removeFileButton")->click();
    EXPECT_EQ("Are you sure you want to remove the files?", question);
    // The list in the window and the folder on disk are both checked, since the removal has to
    // reach the two of them.
    EXPECT_EQ((std::vector<std::string> {"c.png"}), shownFiles(world));
    EXPECT_FALSE(fs::exists(world.master() / "a.png"));
    EXPECT_TRUE(fs::exists(world.master() / "c.png"));

    // One file, answered No: nothing goes.
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
    // The remaining file is now alone in the selection, so the question has to use the singular.
    onModal([&question](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(nullptr, box);
        question = box->text().toStdString();
        box->button(QMessageBox::No)->click();
    });
    button(&world.window, "removeFileButton")->click();
    EXPECT_EQ("Are you sure you want to remove the file?", question);
    EXPECT_TRUE(fs::exists(world.master() / "c.png"));

    // Create a folder through the name question, then remove it with the Delete key.
    onModal([](QWidget *modal) {
        EXPECT_EQ("FolderInput", modal->objectName().toStdString());
        EXPECT_EQ("Enter a folder name", modal->windowTitle().toStdString());
        // The field is looked up by type alone, which works as long as the name question has a
        // single line edit.
        modal->findChild<QLineEdit *>()->setText("album");
        QTest::keyClick(modal->findChild<QLineEdit *>(), Qt::Key_Return);
    });
    button(&world.window, "createFolderButton")->click();
    ASSERT_TRUE(fs::is_directory(world.master() / "album"));
    // The new folder becomes the current one, so the Delete key further down applies to it without
    // another selection.
    EXPECT_EQ("album", folderTree(world)->currentIndex().data().toString().toStdString());
    // A widget has the focus only while its window is the active one. Without this call the check
    // of hasFocus could fail, and the key press would not be tied to the folder tree.
    QApplication::setActiveWindow(&world.window);
    folderTree(world)->setFocus();
    ASSERT_TRUE(folderTree(world)->hasFocus());
    onModal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(nullptr, box);
        EXPECT_EQ("Are you sure you want to remove the folder?", box->text().toStdString());
        box->button(QMessageBox::Yes)->click();
    });
    QTest::keySequence(&world.window, QKeySequence::Delete);
    EXPECT_FALSE(fs::exists(world.master() / "album"));
    world.window.hide();
}

TEST_F(ResourcesWindow, EditsInPlaceKeepTheSuffixAndRenameOnDisk)
{
    struct Case
    {
        const char *typed;
        const char *stored; // "" when nothing may be sent
    };
    // The file starts as logo.PNG. "LOGO.png" differs from it in letter case alone and counts as
    // no change. A typed name gets the suffix in lower case, so "banner" becomes "banner.png", and
    // a different suffix is kept as part of the name: "banner.gif" gives "banner.gif.png". A colon
    // or a leading space is refused, a question mark is not.
    const Case cases[] = {
            {"LOGO.png", ""},
            {"banner", "banner.png"},
            {"banner.gif", "banner.gif.png"},
            {"bad:name", ""},
            {" lead", ""},
            {"what?", "what?.png"},
    };
    for (const Case &c : cases) {
        // Every case gets a fresh World, because an accepted rename would leave the next case with
        // another starting name.
        World world;
        world.route(R::NewResourcesMessage);
        const fs::path from = world.source("edit");
        writeImage((from / "logo.PNG").string());
        world.route(R::ShowResourcesWindowMessage);
        importPicked(world, {(from / "logo.PNG").string()});
        // Forgets the calls made during the import, so that the first notice read below is the one
        // about the rename and an empty record proves that a refused name sent nothing.
        world.page.clear();
        QAbstractItemModel *model = fileList(world)->model();
        const bool changed = model->setData(model->index(0, 0), c.typed, Qt::EditRole);
        // The first character of stored is zero only for the empty string, so this reads as "a new
        // name is expected".
        EXPECT_EQ(*c.stored != 0, changed) << c.typed;
        if (*c.stored) {
            EXPECT_TRUE(fs::is_regular_file(world.master() / c.stored)) << c.typed;
            EXPECT_EQ(c.stored, model->index(0, 0).data().toString().toStdString());
            EXPECT_EQ(std::string("14240 {\"newPath\":\"./") + c.stored
                              + "\",\"oldPath\":\"./logo.PNG\"}\n",
                      world.pageNotices().front());
        } else {
            EXPECT_TRUE(world.page.calls().empty()) << c.typed;
            EXPECT_TRUE(fs::is_regular_file(world.master() / "logo.PNG")) << c.typed;
        }
        world.window.hide();
    }
}

TEST_F(ResourcesWindow, FolderEditsCountLetterCase)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("folders");
    writeImage((from / "images/a.png").string());
    world.route(R::ShowResourcesWindowMessage);
    importPicked(world, {(from / "images").string()});
    QAbstractItemModel *tree = folderTree(world)->model();
    const QModelIndex root = tree->index(0, 0);
    QModelIndex images;
    // The folder is searched by name because socialicons is also a child of the root, and the test
    // does not rely on their order.
    for (int row = 0; row < tree->rowCount(root); ++row) {
        if (tree->index(row, 0, root).data().toString() == "images")
            images = tree->index(row, 0, root);
    }
    ASSERT_TRUE(images.isValid());
    // The same name is no change and is refused, as is a name that ends in a dot. A change of
    // letter case alone is accepted for a folder, unlike for a file in the test above.
    EXPECT_FALSE(tree->setData(images, "images"));
    EXPECT_FALSE(tree->setData(images, "trail."));
    EXPECT_TRUE(tree->setData(images, "Images"));
    EXPECT_TRUE(fs::is_regular_file(world.master() / "Images/a.png"));
    // The list follows the renamed folder.
    folderTree(world)->setCurrentIndex(images);
    // The index was taken before the rename and is used again after it, so a rename has to leave
    // the folder at its row in the tree.
    EXPECT_EQ((std::vector<std::string> {"a.png"}), shownFiles(world));
    world.window.hide();
}

TEST(ResourcesThumbnails, SizeFollowsNameAndShape)
{
    struct Case
    {
        int width, height;
        const char *name;
        QSize expected;
    };
    // A name with "@2x" is fitted into 256 x 128, any other of these into 128 x 64, with the shape
    // kept. For 400 x 200 the scales are 0.64 and 0.32. The tall image is bound by its height: 100
    // * 64 / 300 is 21.3, so 21 wide. The dot grows from 10 to 64, so small images are enlarged as
    // well.
    const Case cases[] = {{400, 200, "wide@2x.png", {256, 128}},
                          {400, 200, "wide.png", {128, 64}},
                          {100, 300, "tall.png", {21, 64}},
                          {10, 10, "dot.png", {64, 64}}};
    for (const Case &c : cases) {
        QPixmap image(c.width, c.height);
        image.fill(Qt::blue);
        EXPECT_EQ(c.expected, ResourcesFilesModel::thumbnail(image, c.name).size()) << c.name;
    }
}

TEST(ProcessingResources, ShowsElidedPathsAndStopsOnlyOnStop)
{
    ProcessingResourcesDelegate dialog(nullptr);
    EXPECT_EQ("Resource File Processing", dialog.windowTitle().toStdString());
    EXPECT_EQ(550, dialog.minimumWidth());
    EXPECT_EQ(550, dialog.maximumWidth());
    // A maximum of 0, with the minimum at 0 too, makes Qt show a busy bar without a percentage.
    EXPECT_EQ(0, dialog.findChild<QProgressBar *>("progressBar")->maximum());
    dialog.showProcessingWindow();
    // The 400 letters cannot fit a dialog fixed at 550 pixels, so the text must be cut. It is cut
    // at the end: the start stays readable and "/end.png" gives way to the ellipsis character
    // 0x2026.
    const std::string path = "/start/of/the/path/" + std::string(400, 'x') + "/end.png";
    dialog.updateLabel(path);
    const QString shown = dialog.findChild<QLabel *>("labelFile")->text();
    EXPECT_TRUE(shown.startsWith("/start/of/the/path/"));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // Escape hides without stopping; Stop stops and stays disabled until the next run.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isStopped());
    dialog.showProcessingWindow();
    auto *stop = dialog.findChild<QPushButton *>("stopButton");
    stop->click();
    EXPECT_TRUE(dialog.isStopped());
    EXPECT_FALSE(stop->isEnabled());
    // Showing the dialog again is what resets the stopped state, so a caller has to read isStopped
    // before it starts the next run.
    dialog.showProcessingWindow();
    EXPECT_FALSE(dialog.isStopped());
    EXPECT_TRUE(stop->isEnabled());
}

// The real stand-in editor page in a web view receives every moved and removed path.
TEST_F(ResourcesWindow, EditorPageIsToldOfMovedAndRemovedPaths)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("page");
    writeImage((from / "set/a.png").string());
    Json::Value batch(Json::objectValue);
    batch["path"] = (from / "set").string();
    batch["parent_id"] = 0;
    batch["use_dialog"] = false;
    // The answer to the import holds the id of the new folder. The same id serves for the rename
    // and the removal below, so it has to survive the rename.
    const int set =
            JsonHelper::getInt(json(world.route(R::BatchFolderFilesMessage, text(batch))), "id");

    // The bridge takes the page's place under 14000.
    world.dispatcher.DeAttachReceiver(MessageCodes::WebBrowserController);
    // Declared before the bridge, so that it is destroyed after it.
    QWidget parent;
    WebBrowserLinuxController bridge(&world.dispatcher, &parent);
    world.dispatcher.AttachReceiver(MessageCodes::WebBrowserController, &bridge);
    world.route(WebBrowserController::RefreshWebBrowserMessage);
    QWebFrame *frame = bridge.view()->page()->mainFrame();
    // The page loads while the event loop runs, so nothing can be sent to it until its script
    // reports that it is ready.
    ASSERT_TRUE(GuiTestSupport::waitFor([frame] {
        return frame->evaluateJavaScript("window.__pwt && window.__pwt.ready === true").toBool();
    }));
    // Drops what the page received while starting; the list compared at the end then holds only
    // the messages of the rename and the removal.
    frame->evaluateJavaScript("window.__pwt.received = [];");

    EXPECT_NE(
            "",
            world.route(R::ChangeResourcesNameMessage,
                        "{\"parent_id\":0,\"id\":" + std::to_string(set) + ",\"name\":\"moved\"}"));
    world.route(R::RemoveResourcesMessage, "{\"parent_id\":0,\"id\":" + std::to_string(set) + "}");
    // Read without another wait, so the messages must have reached the page by the time the two
    // requests return.
    const QStringList received = frame->evaluateJavaScript("window.__pwt.received").toStringList();
    // The bridge is a local object, so it is taken off the dispatcher before it goes out of scope;
    // otherwise the dispatcher would keep a pointer to a destroyed receiver.
    world.dispatcher.DeAttachReceiver(MessageCodes::WebBrowserController);

    std::vector<std::string> seen;
    for (const QString &message : received) {
        const Json::Value request = json(message.toStdString());
        seen.push_back(std::to_string(JsonHelper::getInt(request, "method")) + " "
                       + JsonHelper::getString(request, "params"));
    }
    // A folder rename reports the folder first and then the file inside it with its full old and
    // new path. The removal reports only the file, under its new path, and not the folder. Each of
    // the two operations closes with one 14227 message.
    const std::vector<std::string> expected = {
            "14240 {\"newPath\":\"./moved\",\"oldPath\":\"./set\"}\n",
            "14240 {\"newPath\":\"./moved/a.png\",\"oldPath\":\"./set/a.png\"}\n",
            "14227 null\n",
            "14241 {\"path\":\"./moved/a.png\"}\n",
            "14227 null\n",
    };
    EXPECT_EQ(expected, seen);
}

// A click selects one file, Ctrl and Shift extend the selection, and the removal question
// names the files, those the design uses first.
TEST_F(ResourcesWindow, ClickSelectsOneFileAndModifiersExtendTheSelection)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("select");
    for (const char *name : {"a.png", "b.png", "c.png", "d.png"}) {
        writeImage((from / name).string());
        importFile(world, from / name);
    }
    // Without an editor page, the project as last handed over tells what the design uses.
    world.project.answer(ProjectController::GetProjectDataMessage,
                         "{\"resourcesInUse\":{\"./c.png\":{\"elements\":{\"counter\":2}}}}");
    world.route(R::ShowResourcesWindowMessage);
    ASSERT_EQ((std::vector<std::string> {"a.png", "b.png", "c.png", "d.png"}), shownFiles(world));

    struct Step
    {
        int row;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> selected;
    };
    // The steps build on each other. The plain click on row 1 drops a.png and becomes the start of
    // the range that Shift extends to row 2. Ctrl then adds row 0 without touching the others, and
    // Ctrl on row 1, already selected, takes b.png out again. That leaves a.png and c.png for the
    // removal.
    const Step steps[] = {
            {0, Qt::NoModifier, {"a.png"}},
            {1, Qt::NoModifier, {"b.png"}},
            {2, Qt::ShiftModifier, {"b.png", "c.png"}},
            {0, Qt::ControlModifier, {"a.png", "b.png", "c.png"}},
            {1, Qt::ControlModifier, {"a.png", "c.png"}},
    };
    for (const Step &step : steps) {
        clickFile(world, step.row, step.modifiers);
        EXPECT_EQ(step.selected, selectedFiles(world)) << step.row;
    }
    const auto question = removeConfirmed(world);
    EXPECT_EQ("Are you sure you want to remove the files?", question.first);
    // c.png stands before a.png although its row is lower down, because the prepared project data
    // counts it as used. The closing sentence about the placeholder belongs to a selection with a
    // used file; it is absent for d.png further down.
    EXPECT_EQ("c.png (used in the design)\na.png\n\nThe design shows a placeholder image where it "
              "used a removed file.",
              question.second);
    EXPECT_EQ((std::vector<std::string> {"b.png", "d.png"}), shownFiles(world));
    EXPECT_FALSE(fs::exists(world.master() / "a.png"));
    EXPECT_FALSE(fs::exists(world.master() / "c.png"));

    // A file renamed in place, then another one clicked: only the one clicked goes.
    clickFile(world, 0);
    QAbstractItemModel *model = fileList(world)->model();
    ASSERT_TRUE(model->setData(model->index(0, 0), "renamed", Qt::EditRole));
    // The row is looked up again, since a new name may have changed the order of the list.
    clickFile(world, rowOf(world, "d.png"));
    const auto single = removeConfirmed(world);
    EXPECT_EQ("Are you sure you want to remove the file?", single.first);
    // Only the clicked file is named: the renamed one, selected before, must not have stayed in
    // the selection.
    EXPECT_EQ("d.png", single.second);
    EXPECT_EQ((std::vector<std::string> {"renamed.png"}), shownFiles(world));
    EXPECT_TRUE(fs::is_regular_file(world.master() / "renamed.png"));
    world.window.hide();
}

// An image that the page on show uses is removed in the window: undo and redo on the real
// editor page go through the steps before it with a placeholder, never the missing file.
TEST_F(ResourcesWindow, UndoOnThePageAfterARemovalShowsNoMissingImage)
{
    World world;
    world.route(R::NewResourcesMessage);
    const fs::path from = world.source("undo");
    // A real image of 40 x 20 is needed, because the page is later asked whether it could load it.
    writeImage((from / "photo.png").string(), 40, 20);
    importFile(world, from / "photo.png");
    // Two images end in the same file name. The first refers to the project's file and has to
    // change to the placeholder; the second, with the id "typed", is a full web address and has to
    // stay as it is.
    const std::string email =
            "<!DOCTYPE html><html><head></head><body><div class=\"pw-email\" "
            "data-pw-width=\"600\" style=\"max-width:600px;\"><div class=\"pw-row\">"
            "<div class=\"pw-col\" style=\"width:100%;\"><div data-pw-type=\"image\">"
            "<img src=\"./photo.png\" alt=\"\" width=\"40\" height=\"20\"></div>"
            "<div data-pw-type=\"image\"><img id=\"typed\" "
            "src=\"http://127.0.0.1:9/imgs/photo.png\""
            " alt=\"\" width=\"40\" height=\"20\"></div></div></div></div></body></html>";
    // The same text goes to the file that the page loads and to the project data that the
    // controller asks for, so both agree on which images are used.
    TestEnvironment::writeFile((world.canvas() / "email.html").string(), email);
    Json::Value project(Json::objectValue);
    project["pages"][0u]["name"] = "Email";
    project["pages"][0u]["html"] = email;
    world.project.answer(ProjectController::GetProjectDataMessage, text(project));

    world.dispatcher.DeAttachReceiver(MessageCodes::WebBrowserController);
    QWidget parent;
    WebBrowserLinuxController bridge(&world.dispatcher, &parent);
    world.dispatcher.AttachReceiver(MessageCodes::WebBrowserController, &bridge);
    world.route(WebBrowserController::RefreshWebBrowserMessage);
    QWebFrame *frame = bridge.view()->page()->mainFrame();
    const auto js = [frame](const QString &script) { return frame->evaluateJavaScript(script); };
    ASSERT_TRUE(GuiTestSupport::waitFor(
            [&] { return js("window.__pwt && window.__pwt.ready === true").toBool(); }));
    // Sends one request to the page through the bridge. The parameters travel as JSON text inside
    // a string, and the member is left out entirely when there are none, as for undo and redo.
    const auto call = [&world](int method, const std::string &params = std::string()) {
        Json::Value request(Json::objectValue);
        request["method"] = method;
        if (!params.empty())
            request["params"] = params;
        world.route(WebBrowserController::SendMessageMessage, text(request));
    };
    call(WebBrowserController::LoadEditorPage,
         "{\"pageName\":\"Email\",\"pagePath\":\"canvas/email.html\"}");
    // Waits for the named page and not just for the editor, as the scripts below work on its
    // document.
    ASSERT_TRUE(GuiTestSupport::waitFor(
            [&] { return js("pw.editor.isLoaded() && pw.editor.current === 'Email'").toBool(); }));
    const QString image = "pw.editor.doc().querySelector('img')";
    // A broken image also counts as complete, but its natural width is 0, so both conditions are
    // needed. The typed image is exempt, because the test does not expect its address to deliver
    // anything.
    const QString shown = "Array.prototype.every.call(pw.editor.doc().images, function (i) {"
                          " return i.id === 'typed' || i.complete && i.naturalWidth > 0; })";
    const QString typed = "pw.editor.doc().getElementById('typed').getAttribute('src')";
    // The photo must be seen to load before it is removed; otherwise a missing image later on
    // would prove nothing.
    ASSERT_TRUE(GuiTestSupport::waitFor([&] { return js(shown).toBool(); }));
    // One edit of the page: the image gets its alternative text.
    js("pw.editor.change(function (d) { d.querySelector('img').setAttribute('alt', 'Photo');"
       " return true; })");

    world.route(R::ShowResourcesWindowMessage);
    clickFile(world, rowOf(world, "photo.png"));
    const auto question = removeConfirmed(world);
    world.window.hide();
    EXPECT_EQ("photo.png (used in the design)\n\nThe design shows a placeholder image where it "
              "used a removed file.",
              question.second);
    ASSERT_FALSE(fs::exists(world.canvas() / "photo.png"));

    struct Step
    {
        int method;
        const char *alt;
    };
    // The alternative text tells which state the page is in: empty before the edit, "Photo" after
    // it. The very first undo already gives the empty text, so the removal must not have added a
    // step of its own to the history. In all three states the source has to be the placeholder.
    const Step steps[] = {{WebBrowserController::UndoEditorChange, ""},
                          {WebBrowserController::RedoEditorChange, "Photo"},
                          {WebBrowserController::UndoEditorChange, ""}};
    for (const Step &step : steps) {
        call(step.method);
        EXPECT_EQ(step.alt, js(image + ".getAttribute('alt')").toString().toStdString());
        EXPECT_EQ("./resource-images/placeholder-4x3.png",
                  js(image + ".getAttribute('src')").toString().toStdString());
        // A typed web address that ends in the same name is not the project's file.
        EXPECT_EQ("http://127.0.0.1:9/imgs/photo.png", js(typed).toString().toStdString());
        // The placeholder loads after the step has returned, so its arrival is waited for.
        EXPECT_TRUE(GuiTestSupport::waitFor([&] { return js(shown).toBool(); })) << step.method;
    }
    // Detached while the bridge still exists, as in the test before.
    world.dispatcher.DeAttachReceiver(MessageCodes::WebBrowserController);
}
