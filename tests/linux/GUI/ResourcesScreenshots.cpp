// Not a test: pictures of the resources window and the import progress dialog for
// docs/screenshots (xvfb-run -a build/tests-bin/resources_screenshots docs/screenshots).
#include "../../multiplatform/Controllers/ResourcesTestSupport.h"

#include "AppResources.h"
#include "ResourcesLinuxDelegate.h"

#include <QApplication>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

using namespace ResourcesTestSupport;

namespace {

// A small picture with a colour band and a label, as a designer's image might look.
void writePicture(const fs::path &path, int width, int height, QColor colour, const QString &label)
{
    fs::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_ARGB32);
    // The whole image gets the lighter tone first; the band then covers the bottom third, for a
    // height of 300 the rows from 200 on.
    image.fill(colour.lighter(160));
    QPainter painter(&image);
    painter.fillRect(0, height * 2 / 3, width, height / 3, colour);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, label);
    // The painter has to let go of the image before it is saved.
    painter.end();
    // The format is fixed here, so the name's suffix has no say: product.jpg holds PNG data too.
    image.save(QString::fromStdString(path.string()), "PNG");
}

bool save(QWidget *widget, const std::string &folder, const char *name)
{
    // Waiting this way keeps the event loop running, so a window just shown can lay itself out and
    // paint before it is grabbed.
    QTest::qWait(300);
    const QString file = QString::fromStdString(folder) + "/" + name;
    const bool saved = widget->grab().save(file);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", file.toUtf8().constData());
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before the application object and everything that looks up a path, so that these
    // already see the test's surroundings.
    TestEnvironment::isolate();
    QApplication app(argc, argv);
    AppResources::init();
    const std::string folder = argc > 1 ? argv[1] : ".";

    ResourcesWorld<ResourcesLinuxDelegate> world;
    world.dispatcher.Ask(ResourcesController::NewResourcesMessage);
    const fs::path from = world.source("designs");
    writePicture(from / "newsletter/hero.png", 600, 300, QColor(38, 110, 170), "Hero");
    writePicture(from / "newsletter/logo@2x.png", 240, 120, QColor(200, 90, 40), "Logo");
    writePicture(from / "newsletter/product.jpg", 300, 300, QColor(60, 140, 80), "Product");
    writePicture(from / "newsletter/portrait.png", 200, 300, QColor(130, 70, 150), "Portrait");
    writePicture(from / "newsletter/icons/star.png", 64, 64, QColor(220, 170, 30), "*");
    Json::Value batch(Json::objectValue);
    batch["path"] = (from / "newsletter").string();
    batch["parent_id"] = 0;
    // Without the dialog the import runs straight through, and its answer carries the id of the
    // new folder, which finds the tree row further down.
    batch["use_dialog"] = false;
    const Json::Value added =
            json(world.dispatcher.Ask(ResourcesController::BatchFolderFilesMessage, text(batch)));
    const int newsletter = JsonHelper::getInt(added, "id");

    world.dispatcher.Ask(ResourcesController::ShowResourcesWindowMessage);
    world.window.move(40, 40);
    const QModelIndex current = world.window.findFolderId(newsletter);
    auto *tree = world.window.findChild<QTreeView *>("resourcesFolderView");
    // Choosing the folder comes first, because the file list is then asked for its row 1.
    tree->setCurrentIndex(current);
    auto *list = world.window.findChild<QListView *>("resourcesFilesView");
    list->setCurrentIndex(list->model()->index(1, 0));
    bool ok = save(&world.window, folder, "resources-window.png");

    // The removal question for two selected files, one of which the design uses.
    world.project.answer(
            ProjectController::GetProjectDataMessage,
            "{\"resourcesInUse\":{\"./newsletter/logo@2x.png\":{\"elements\":{\"counter\":1}}}}");
    list->clearSelection();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        if (index.data().toString() == "logo@2x.png" || index.data().toString() == "product.jpg")
            list->selectionModel()->select(index, QItemSelectionModel::Select);
    }
    // Queued before the click on Remove, because that click does not return while the question is
    // open. The timer fires inside the question's own event loop, takes the picture and answers
    // No, which lets the click return. If no question is open, ok keeps its value.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The call to save stands left of the &&, so this picture is written even when an earlier
        // one failed.
        ok = save(box, folder, "resources-remove-question.png") && ok;
        box->button(QMessageBox::No)->click();
    });
    world.window.findChild<QPushButton *>("removeFileButton")->click();

    world.progress.showProcessingWindow();
    world.progress.updateLabel((from
                                / "newsletter/a-very-long-folder-name-for-the-campaign-images"
                                  "/spring-collection/hero-banner-final-version.png")
                                       .string());
    ok = save(&world.progress, folder, "resources-import-progress.png") && ok;
    world.progress.accept();
    world.window.hide();
    // The exit code is 0 only if no picture failed to save.
    return ok ? 0 : 1;
}
