// The road of a person without a hosted account whose images lie on their own web server, in
// the whole Linux main window: Export as e-mail, the check's offer to update the image links
// by hand, the editor page's panel with a folder address, then the export and a test send that
// carry exactly those addresses, with nothing sent to the hosted service.
#include "../../multiplatform/Controllers/SendingTestSupport.h"
#include "AppController.h"
#include "EmailPagesSupport.h"
#include "EmailServersController.h"
#include "ExportController.h"
#include "ExportDelegate.h"
#include "FileSystemController.h"
#include "GuiTestSupport.h"
#include "JsonHelper.h"
#include "LinuxMainWindowFixture.h"
#include "MainWindowLinuxDelegate.h"
#include "MessageCodes.h"
#include "NetworkController.h"
#include "PathUtils.h"
#include "PreferencesController.h"
#include "ProjectController.h"
#include "PublishSuccessDelegate.h"
#include "ResourcesController.h"
#include "ResourcesDelegate.h"
#include "SaveActionsController.h"
#include "SettingsDelegate.h"
#include "SmtpDelegate.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QListView>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;
using EmailPagesSupport::pageEntry;
using GuiTestSupport::waitFor;
using SendingTest::SmtpPeer;

// The project's three images: name and bytes.
const std::vector<std::pair<std::string, std::string>> kImages = {
        {"a.png", "PNG bytes of a"},
        {"My photo \xC3\xA9t\xC3\xA9.png", "PNG bytes of the photo"},
        {"c.png", "PNG bytes of c"}};

// An e-mail page of the project's images, by name.
std::string emailPage(const std::vector<std::string> &names)
{
    std::vector<std::string> sources;
    for (const std::string &name : names)
        sources.push_back("./resource-images/" + name);
    return EmailPagesSupport::imagePage(sources);
}

// The body of a quoted-printable MIME message, decoded.
std::string decodedQuotedPrintable(const QByteArray &raw)
{
    std::string out;
    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i] != '=' || i + 2 >= raw.size()) {
            out += raw[i];
            continue;
        }
        if (raw[i + 1] == '\r' && raw[i + 2] == '\n') {
            i += 2;
            continue;
        }
        bool ok = false;
        const int byte = raw.mid(i + 1, 2).toInt(&ok, 16);
        out += ok ? static_cast<char>(byte) : raw[i];
        i += ok ? 2 : 0;
    }
    return out;
}

std::vector<std::string> imageSources(const std::string &html)
{
    std::vector<std::string> out;
    const QRegularExpression re("<img[^>]*\\ssrc=\"([^\"]*)\"");
    auto it = re.globalMatch(QString::fromStdString(html));
    while (it.hasNext())
        out.push_back(it.next().captured(1).toStdString());
    return out;
}

// The bytes an address answers over HTTP ("" when it does not answer 200).
std::string fetched(const std::string &address)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl::fromEncoded(address.c_str())));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const std::string body = status == 200 ? reply->readAll().toStdString() : std::string();
    reply->deleteLater();
    return body;
}

class ImageLinksRoadLinux : public LinuxMainWindowFixture
{
protected:
    void SetUp() override
    {
        LinuxMainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        closeSplash();
        d = window->dispatcher();
        const std::string temp = TestEnvironment::makeTempDir("road");
        // The hosted service, where the program would send a log-in or an upload.
        hostedState = temp + "/hosted";
        fs::create_directories(hostedState);
        ASSERT_TRUE(hosted.start("hosted_standin.py",
                                 {"--port", "0", "--state", QString::fromStdString(hostedState)}))
                << hosted.errors().toStdString();
        network = std::make_unique<NetworkController>(d);
        ASSERT_TRUE(network->SetApiBase(
                "http://127.0.0.1:" + std::to_string(hosted.port()) + "/api/", true));
        d->DeAttachReceiver(MessageCodes::NetworkController);
        d->AttachReceiver(MessageCodes::NetworkController, network.get());
        // The person's own web server, holding copies of the project's images.
        fs::create_directories(temp + "/site/imgs");
        ASSERT_TRUE(
                images.start("static_files.py", {"--root", QString::fromStdString(temp + "/site")}))
                << images.errors().toStdString();
        folder = "http://127.0.0.1:" + std::to_string(images.port()) + "/imgs";
        ASSERT_TRUE(smtp.start("plain")) << smtp.peer.errors().toStdString();

        const std::string resources = pathOf(FileSystemController::WorkResourcesPath);
        const std::string canvas =
                pathOf(FileSystemController::WorkFolderPath) + "/editor/email/canvas";
        for (const auto &image : kImages) {
            TestEnvironment::writeFile(resources + "/resource-images/" + image.first, image.second);
            TestEnvironment::writeFile(canvas + "/resource-images/" + image.first, image.second);
            TestEnvironment::writeFile(temp + "/site/imgs/resource-images/" + image.first,
                                       image.second);
        }
        Json::Value spring = pageEntry("Spring", emailPage({"a.png", kImages[1].first, "a.png"}));
        spring["pages"].append(pageEntry("Spring Small", emailPage({"c.png"})));
        Json::Value project =
                JsonHelper::readObject(d->Ask(ProjectController::GetProjectDataMessage));
        project["pages"] = Json::Value(Json::arrayValue);
        project["pages"].append(spring);
        project["pages"].append(pageEntry("Offer", emailPage({kImages[1].first, "c.png"})));
        project["position"] = Json::Value(Json::arrayValue);
        project["position"].append(0);
        project["email_server"] = addServer();
        project["email"]["type"] = "single";
        project["email"]["to"] = "reader@x.test";
        project["email"]["from"] = "Sender <s@x.test>";
        project["email"]["subject"] = "Spring news";
        for (const Json::Value &page : {spring, spring["pages"][0], project["pages"][1]})
            TestEnvironment::writeFile(
                    canvas + "/" + PathUtils::pageFileName(JsonHelper::getString(page, "name")),
                    JsonHelper::getString(page, "html"));
        d->Ask(ProjectController::SetProjectDataMessage, JsonHelper::WriteJsonToString(project));
        d->Ask(WebBrowserController::RefreshWebBrowserMessage);
        ASSERT_TRUE(waitFor([this] {
            return js("window.pw && pw.editor.isLoaded() && pw.editor.current === 'Spring'"
                      " && Object.keys(pw.editor.pages).length === 3")
                    .toBool();
        }));
        // A saved project, and saving before an export without asking.
        exportParent = temp + "/exports";
        fs::create_directories(exportParent);
        Json::Value save(Json::objectValue);
        save["path"] = temp + "/Spring.pwt";
        d->Ask(SaveActionsController::SaveProjectMessage, JsonHelper::WriteJsonToString(save));
        d->Ask(PreferencesController::SetShowSaveMessageAlertMessage,
               "{\"show_save_alert\":false}");
    }

    void TearDown() override
    {
        LinuxMainWindowFixture::TearDown();
        network.reset();
    }

    std::string pathOf(FileSystemController::EPaths id)
    {
        Json::Value request(Json::objectValue);
        request["path_id"] = id;
        return JsonHelper::pathOf(d->Ask(FileSystemController::PathToMessage,
                                         JsonHelper::WriteJsonToString(request)));
    }

    Json::Value addServer()
    {
        Json::Value record(Json::objectValue);
        record["id"] = -1;
        record["type"] = "smtp";
        record["server"] = "127.0.0.1";
        record["port"] = smtp.port();
        record["security"] = "None";
        record["auth"] = true;
        record["username"] = "u";
        record["password"] = "secret pass";
        const Json::Value stored =
                JsonHelper::readObject(d->Ask(EmailServersController::SetEmailServerMessage,
                                              JsonHelper::WriteJsonToString(record)));
        Json::Value reference(Json::objectValue);
        reference["id"] = stored["id"];
        reference["server"] = stored["server"];
        reference["username"] = stored["username"];
        return reference;
    }

    // A real click on the middle of an element of the editor page.
    void clickPage(const QString &selector)
    {
        ASSERT_TRUE(GuiTestSupport::clickPageElement(window->editorView(), selector));
    }
    bool panelShown()
    {
        return js("getComputedStyle(pw.byId('links')).display !== 'none'").toBool();
    }
    std::string pageSource(const std::string &name)
    {
        return js(QString("pw.editor.html[%1] || ''")
                          .arg(QString::fromStdString(
                                  WebBrowserController::ScriptStringLiteral(name))))
                .toString()
                .toStdString();
    }

    // Answers the windows of the export road as a person would, until the test ends. Each
    // answer runs from the event loop, so that the road it continues can open the next.
    void driveDialogs()
    {
        auto *timer = new QTimer(window.get());
        QObject::connect(timer, &QTimer::timeout, [this]() {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && isAnswered(modal))
                return;
            if (auto *folders = qobject_cast<QFileDialog *>(modal)) {
                answered.emplace_back(modal);
                folders->findChild<QLineEdit *>("fileNameEdit")
                        ->setText(QString::fromStdString(exportParent));
                QMetaObject::invokeMethod(folders, "accept", Qt::QueuedConnection);
                return;
            }
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                answered.emplace_back(modal);
                boxes.push_back(box->text().toStdString());
                QAbstractButton *button =
                        box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
                QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                return;
            }
            if (auto *notice = qobject_cast<ExportDelegate *>(modal)) {
                answered.emplace_back(modal);
                notices.push_back(notice->exportFolder().toStdString());
                QMetaObject::invokeMethod(notice->form().okButton, "click", Qt::QueuedConnection);
                return;
            }
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (!top->isVisible() || isAnswered(top))
                    continue;
                // The success window comes back once the test send is done: one test send
                // is asked for, not another each time it shows.
                if (auto *done = qobject_cast<PublishSuccessDelegate *>(top)) {
                    if (successShown > 0)
                        continue;
                    answered.emplace_back(top);
                    ++successShown;
                    QMetaObject::invokeMethod(done->findChild<QToolButton *>("toolButtonSendTest"),
                                              "click", Qt::QueuedConnection);
                    return;
                }
                if (auto *sent = qobject_cast<SmtpDelegate *>(top)) {
                    answered.emplace_back(top);
                    ++sentShown;
                    QMetaObject::invokeMethod(sent, "accept", Qt::QueuedConnection);
                    return;
                }
            }
            // A window answered and closed may be shown again later.
            answered.erase(std::remove_if(answered.begin(), answered.end(),
                                          [](const QPointer<QWidget> &w) {
                                              return w.isNull() || !w->isVisible();
                                          }),
                           answered.end());
        });
        timer->start(20);
    }

    bool isAnswered(QWidget *widget) const
    {
        return std::find(answered.begin(), answered.end(), widget) != answered.end();
    }

    // Processes events until done() holds, for at most boundMs.
    static bool waitLong(const std::function<bool()> &done, int boundMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < boundMs)
            QTest::qWait(20);
        return done();
    }

    DispatcherManager *d = nullptr;
    PeerProcess hosted;
    PeerProcess images;
    SmtpPeer smtp;
    std::unique_ptr<NetworkController> network;
    std::string hostedState;
    std::string folder;
    std::string exportParent;
    std::vector<std::string> boxes;
    std::vector<std::string> notices;
    std::vector<QPointer<QWidget>> answered;
    int successShown = 0;
    int sentShown = 0;
};

TEST_F(ImageLinksRoadLinux, OwnImageAddressesTakeTheEmailOutWithoutAHostedAccount)
{
    // The pages carry a branded footer.
    Json::Value footer(Json::objectValue);
    footer["method"] = WebBrowserController::SetEditorFooter;
    footer["params"] = "{\"type\":\"default\"}";
    d->Ask(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(footer));

    // Export as e-mail: the check offers to update the image links by hand.
    window->form().actionExportAsEmail->trigger();
    SettingsDelegate *settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitFor([settings] { return settings->isVisible(); }));
    EXPECT_TRUE(settings->flags() & SettingsDelegate::ImagesNeedLogin) << settings->flags();
    QTest::mouseClick(settings->form().pushButtonUpdateLinks, Qt::LeftButton);
    QTest::mouseClick(settings->form().pushButtonCancelProcess, Qt::LeftButton);
    EXPECT_FALSE(settings->isVisible());

    // The editor page's panel: one row per image; the folder fills them all.
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    EXPECT_EQ(js("document.querySelectorAll('#links .link-row').length").toInt(), 3);
    clickPage("#links-folder");
    QTest::keyClicks(window->editorView(), QString::fromStdString(folder));
    clickPage("#btn-links-apply");
    ASSERT_FALSE(panelShown()) << js("[pw.byId('links-folder').value, pw.byId('link-address-0')"
                                     ".value, pw.byId('link-error-0').textContent, "
                                     "pw.byId('links-summary').textContent].join(' | ')")
                                          .toString()
                                          .toStdString();

    // Export as e-mail again: only the log-in is missing, and the person goes on without.
    driveDialogs();
    window->form().actionExportAsEmail->trigger();
    ASSERT_TRUE(waitFor([settings] { return settings->isVisible(); }));
    EXPECT_EQ(settings->flags(), SettingsDelegate::NeedLogin);
    QTest::mouseClick(settings->form().pushButtonContinueWithoutUpdates, Qt::LeftButton);
    ASSERT_TRUE(waitLong([this] { return sentShown > 0 && smtp.messages().size() == 1; }, 120000))
            << "success dialogs " << successShown << ", sent dialogs " << sentShown;
    EXPECT_EQ(successShown, 1);
    EXPECT_EQ(boxes, std::vector<std::string>());

    // The exported HTML names exactly the given addresses, which serve the project's bytes.
    std::map<std::string, std::string> bytes;
    for (const auto &image : kImages)
        bytes[folder + "/resource-images/"
              + QUrl::toPercentEncoding(QString::fromStdString(image.first)).toStdString()] =
                image.second;
    std::set<std::string> seen;
    int files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(exportParent)) {
        if (entry.path().extension() != ".html")
            continue;
        ++files;
        const std::string html = TestEnvironment::readFile(entry.path().string());
        EXPECT_EQ(html.find("data-pw-"), std::string::npos) << entry.path() << ": " << html;
        for (const std::string &src : imageSources(html)) {
            EXPECT_EQ(src.rfind(folder + "/", 0), 0u) << entry.path() << ": " << src;
            seen.insert(src);
        }
    }
    EXPECT_EQ(files, 3);
    ASSERT_EQ(seen.size(), 3u);
    for (const std::string &src : seen) {
        ASSERT_EQ(bytes.count(src), 1u) << src;
        EXPECT_EQ(fetched(src), bytes[src]) << src;
    }

    // The test send carries the same addresses.
    const std::string sent = decodedQuotedPrintable(SmtpPeer::content(smtp.messages()[0]));
    const std::vector<std::string> sentSources = imageSources(sent);
    EXPECT_EQ(sentSources.size(), 3u) << sent;
    for (const std::string &src : sentSources)
        EXPECT_EQ(bytes.count(src), 1u) << src;
    EXPECT_EQ(sent.find("data-pw-"), std::string::npos) << sent;

    // Exported as web pages: no file carries the editor's own markers, which its pages keep.
    clickPage("#btn-export-web");
    ASSERT_TRUE(waitLong([this] { return notices.size() == 1; }, 60000));
    int webPages = 0;
    for (const auto &entry : fs::recursive_directory_iterator(notices[0])) {
        if (!entry.is_regular_file())
            continue;
        webPages += entry.path().extension() == ".html";
        const std::string text = TestEnvironment::readFile(entry.path().string());
        EXPECT_EQ(text.find("data-pw-"), std::string::npos) << entry.path() << ": " << text;
    }
    EXPECT_EQ(webPages, 3);
    EXPECT_NE(pageSource("Spring").find("data-pw-address=\"1\""), std::string::npos);
    EXPECT_NE(pageSource("Spring").find("data-pw-footer=\"default\""), std::string::npos);

    // Nothing reached the hosted service.
    EXPECT_FALSE(fs::exists(hostedState + "/requests.jsonl"));

    // Undo brings the project's own images back on each page.
    for (const std::string name : {"Spring", "Spring Small", "Offer"}) {
        Json::Value show(Json::objectValue);
        show["method"] = WebBrowserController::ActivateEditorPage;
        Json::Value params(Json::objectValue);
        params["pageName"] = name;
        show["params"] = JsonHelper::WriteJsonToString(params);
        d->Ask(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(show));
        ASSERT_TRUE(waitFor([&] {
            return js("pw.editor.isLoaded() && pw.editor.current").toString().toStdString() == name;
        }));
        js("pw.editor.undo()");
        const std::string html = pageSource(name);
        EXPECT_EQ(html.find(folder), std::string::npos) << name << ": " << html;
        EXPECT_NE(html.find("./resource-images/"), std::string::npos) << name << ": " << html;
    }
}

// The editor page's web-export control runs the road of the menu entry: one HTML file a page;
// an export that could not write everything says so instead of the success notice.
TEST_F(ImageLinksRoadLinux, WebExportControlExportsEveryPageAndAFailedOneSaysSo)
{
    driveDialogs();
    clickPage("#btn-export-web");
    ASSERT_TRUE(waitLong([this] { return notices.size() == 1; }, 60000));
    const std::string exported = notices[0];
    EXPECT_EQ(exported.rfind(exportParent + "/", 0), 0u) << exported;
    std::set<std::string> pages;
    for (const auto &entry : fs::directory_iterator(exported))
        if (entry.path().extension() == ".html")
            pages.insert(entry.path().filename().string());
    EXPECT_EQ(pages, (std::set<std::string> {"offer.html", "spring.html", "spring small.html"}));
    EXPECT_EQ(boxes, std::vector<std::string>());

    // The editor's style sheets are gone from the work folder: the export cannot copy them.
    const std::string css =
            pathOf(FileSystemController::WorkFolderPath) + "/editor/email/canvas/css";
    fs::rename(css, css + ".away");
    clickPage("#btn-export-web");
    ASSERT_TRUE(waitLong([this] { return boxes.size() == 2; }, 60000));
    fs::rename(css + ".away", css);
    EXPECT_EQ(boxes[0], "Any changes made to a previous export will be lost.");
    EXPECT_EQ(boxes[1],
              "The project could not be exported as web pages: some files could not be written "
              "into \""
                      + exported
                      + "\". Check that the folder can be written to and has room, then export "
                        "again.");
    EXPECT_EQ(notices.size(), 1u);
}

// The file an address written in a page of folder leads to, as a browser finds it: resolved
// against the page's address and percent-decoded.
std::string fileOfAddress(const std::string &folder, const std::string &src)
{
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString(folder + "/page.html"));
    const QUrl target = page.resolved(QUrl::fromEncoded(QByteArray::fromStdString(src)));
    return target.isLocalFile() ? target.toLocalFile().toStdString() : std::string();
}

// Every image of every page in folder, as a browser finds it, is a file with the bytes of the
// project file of that name; answers the names found.
std::set<std::string> checkedImages(const std::string &folder,
                                    const std::map<std::string, std::string> &bytes)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".html")
            continue;
        const std::string html = TestEnvironment::readFile(entry.path().string());
        for (const std::string &src : imageSources(html)) {
            const std::string file = fileOfAddress(folder, src);
            const std::string name = fs::path(file).filename().string();
            if (bytes.count(name) == 0)
                continue;
            EXPECT_EQ(TestEnvironment::readFile(file), bytes.at(name)) << src << " -> " << file;
            names.insert(name);
        }
    }
    return names;
}

// Images whose file names a browser would misread as written ("%", "#", "&", "'") are
// imported, chosen in the resources window and placed: the editor shows them, and the web
// export and the preview carry addresses that find their files.
TEST_F(ImageLinksRoadLinux, ImagesOfAnyFileNameShowInTheEditorAndTravel)
{
    const std::string temp = TestEnvironment::makeTempDir("names");
    const std::vector<std::pair<std::string, int>> images = {
            {"Tom's best & 100% #1.png", 220}, {"percent%20name.png", 140}};
    std::map<std::string, std::string> bytes;
    for (const auto &image : images) {
        QImage picture(image.second, 90, QImage::Format_RGB32);
        picture.fill(image.second > 200 ? QColor("#c0392b") : QColor("#2e86c1"));
        const std::string file = temp + "/" + image.first;
        ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
        bytes[image.first] = TestEnvironment::readFile(file);
        Json::Value batch(Json::objectValue);
        batch["path"] = file;
        batch["parent_id"] = 0;
        batch["use_dialog"] = false;
        d->Ask(ResourcesController::BatchFolderFilesMessage, JsonHelper::WriteJsonToString(batch));
    }

    // The image button of the editor opens the resources window; the person picks the file.
    std::string wanted;
    std::string seen;
    auto *picker = new QTimer(window.get());
    QObject::connect(picker, &QTimer::timeout, [&wanted, &seen]() {
        QWidget *modal = QApplication::activeModalWidget();
        auto *resources = qobject_cast<ResourcesDelegate *>(modal);
        auto *list = resources ? resources->findChild<QListView *>("resourcesFilesView") : nullptr;
        seen = modal ? modal->metaObject()->className() : "no window";
        if (!list || !list->model() || wanted.empty())
            return;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            seen += " | " + index.data().toString().toStdString();
            if (index.data().toString().toStdString() != wanted)
                continue;
            list->setCurrentIndex(index);
            wanted.clear();
            QMetaObject::invokeMethod(resources->findChild<QPushButton *>("okButton"), "click",
                                      Qt::QueuedConnection);
            return;
        }
    });
    picker->start(20);
    const QString placed = "[].filter.call(pw.editor.doc().images, function (i) {"
                           " return /^\\.\\/(Tom|percent)/.test(i.getAttribute('src')); })";
    clickPage("#tab-elements");
    for (size_t i = 0; i < images.size(); ++i) {
        wanted = images[i].first;
        js("pw.editor.select(null)");
        clickPage("#btn-image");
        ASSERT_TRUE(waitLong([&] { return js(placed + ".length").toUInt() == i + 1; }, 20000))
                << images[i].first << " still wanted: " << wanted << "; seen: " << seen;
    }
    picker->stop();
    // Shown: each image has loaded with its own natural size.
    ASSERT_TRUE(waitFor([&] {
        return js(placed + ".map(function (i) { return i.complete + ':' + i.naturalWidth; })"
                           ".join(' ')")
                       .toString()
                       .toStdString()
                == "true:220 true:140";
    }));
    js(placed + "[0].scrollIntoView()");
    QTest::qWait(300);
    if (const char *shots = std::getenv("PW_SHOT_DIR"))
        window->grab().save(QString(shots) + "/editor-image-names.png");

    // The web export: every page's images are found beside it.
    driveDialogs();
    clickPage("#btn-export-web");
    ASSERT_TRUE(waitLong([this] { return notices.size() == 1; }, 60000));
    EXPECT_EQ(checkedImages(notices[0], bytes),
              (std::set<std::string> {images[0].first, images[1].first}));

    // The preview is the same export, made into a folder of the work folder.
    const std::string preview = temp + "/preview";
    Json::Value request(Json::objectValue);
    request["path"] = preview;
    request["isPreview"] = true;
    d->Ask(ProjectController::ExportAsWebProjectDataMessage, JsonHelper::WriteJsonToString(request));
    EXPECT_EQ(checkedImages(preview, bytes),
              (std::set<std::string> {images[0].first, images[1].first}));
}

// An imported XHTML e-mail keeps its doctype and tables in both exports and the sent body:
// two pages that differ only by the editor's marker of a given image address come out alike.
TEST_F(ImageLinksRoadLinux, AnXhtmlPageLeavesAsWrittenWhateverMarkersItCarries)
{
    const std::string doctype =
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";
    const std::string page =
            doctype
            + "\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<meta http-equiv="
              "\"Content-Type\" content=\"text/html; charset=utf-8\" />\n<title>News</title>\n"
              "</head>\n<body style=\"margin:0\">\n<table width=\"600\" cellpadding=\"0\" "
              "cellspacing=\"0\" border=\"0\"><tr><td><img src=\""
            + folder + "/a.png\"%M width=\"600\" height=\"200\" alt=\"Spring\" "
                       "style=\"display:block\" /></td></tr>\n<tr><td>Hello&nbsp;there</td></tr>"
                       "</table>\n</body>\n</html>\n";
    const std::string marked = std::regex_replace(page, std::regex("%M"), " data-pw-address=\"1\"");
    const std::string plain = std::regex_replace(page, std::regex("%M"), "");
    const std::string canvas =
            pathOf(FileSystemController::WorkFolderPath) + "/editor/email/canvas";
    Json::Value project = JsonHelper::readObject(d->Ask(ProjectController::GetProjectDataMessage));
    // The page on show is one of the editor's; the two imported pages are as they were read.
    const std::string shown = emailPage({"a.png"});
    project["pages"] = Json::Value(Json::arrayValue);
    project["pages"].append(pageEntry("Shown", shown));
    project["pages"].append(pageEntry("Marked", marked));
    project["pages"].append(pageEntry("Plain", plain));
    project["position"] = Json::Value(Json::arrayValue);
    project["position"].append(0);
    for (const auto &entry : {std::make_pair("shown.html", shown), {"marked.html", marked},
                              {"plain.html", plain}})
        TestEnvironment::writeFile(canvas + "/" + entry.first, entry.second);
    d->Ask(ProjectController::SetProjectDataMessage, JsonHelper::WriteJsonToString(project));
    d->Ask(WebBrowserController::RefreshWebBrowserMessage);
    ASSERT_TRUE(waitFor([this] {
        return js("window.pw && pw.editor.isLoaded() && pw.editor.current === 'Shown'"
                  " && Object.keys(pw.editor.pages).length === 3")
                .toBool();
    }));

    // Web export through the editor page's control.
    driveDialogs();
    clickPage("#btn-export-web");
    ASSERT_TRUE(waitLong([this] { return notices.size() == 1; }, 60000));
    const std::string web = TestEnvironment::readFile(notices[0] + "/marked.html");
    EXPECT_EQ(web, TestEnvironment::readFile(notices[0] + "/plain.html"));
    EXPECT_EQ(web.rfind(doctype, 0), 0u) << web;
    EXPECT_EQ(web.find("<tbody"), std::string::npos) << web;
    EXPECT_EQ(web.find("data-pw-"), std::string::npos) << web;

    // The e-mail export, and the test send of its current page.
    const std::string email = exportParent + "/email";
    Json::Value request(Json::objectValue);
    request["path"] = email;
    request["url"] = "";
    d->Ask(ProjectController::ExportAsEmailProjectDataMessage, JsonHelper::WriteJsonToString(request));
    const std::string mail = TestEnvironment::readFile(email + "/marked.html");
    EXPECT_EQ(mail, TestEnvironment::readFile(email + "/plain.html"));
    EXPECT_EQ(mail.rfind(doctype, 0), 0u) << mail;
    EXPECT_EQ(mail.find("<tbody"), std::string::npos) << mail;
    EXPECT_NE(mail.find(folder + "/a.png"), std::string::npos) << mail;
    Json::Value send(Json::objectValue);
    send["html"] = mail;
    d->Ask(ExportController::SendTestExportEmailMessage, JsonHelper::WriteJsonToString(send));
    // The check before a send offers the settings (the plain page's web image would be the
    // hosted service's); the send itself goes on without them.
    if (SettingsDelegate *settings = window->settingsWindow())
        settings->hide();
    d->Ask(ExportController::DoSendTestExportEmailMessage);
    ASSERT_TRUE(waitLong([this] { return smtp.messages().size() == 1; }, 60000));
    const std::string sent = std::regex_replace(
            decodedQuotedPrintable(SmtpPeer::content(smtp.messages()[0])), std::regex("\r\n"),
            "\n");
    const std::string body = mail.substr(0, mail.find_last_not_of(" \n") + 1);
    EXPECT_NE(sent.find(body), std::string::npos) << sent;
}

// An XHTML e-mail made elsewhere, not on show, is given its image link in the panel: as web
// pages, as e-mail and in a test send it leaves as the same page written with that address by
// hand (its own doctype, its tables as they were), and it keeps its doctype once shown and saved.
TEST_F(ImageLinksRoadLinux, AnXhtmlPageGivenItsImageLinkInThePanelLeavesAsWrittenByHand)
{
    const std::string doctype = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                                "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";
    const auto news = [&doctype](const std::string &src, const std::string &marker) {
        return doctype
                + "\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<meta http-equiv="
                  "\"Content-Type\" content=\"text/html; charset=utf-8\" />\n<title>News</title>\n"
                  "</head>\n<body style=\"margin:0\">\n<table width=\"600\" cellpadding=\"0\" "
                  "cellspacing=\"0\" border=\"0\"><tr><td background=\""
                + src + "\"" + marker + "><img src=\"" + src
                + "\" width=\"600\" height=\"200\" alt=\"Spring\" style=\"display:block\"" + marker
                + " /></td></tr>\n<tr><td>Hello&nbsp;there</td></tr></table>\n</body>\n</html>\n";
    };
    const std::string given = folder + "/resource-images/a.png";
    const std::string canvas =
            pathOf(FileSystemController::WorkFolderPath) + "/editor/email/canvas";
    // A project of the editor's page on show and the imported page.
    const auto useProject = [&](const std::string &imported) {
        Json::Value project =
                JsonHelper::readObject(d->Ask(ProjectController::GetProjectDataMessage));
        const std::string shown = emailPage({"c.png"});
        project["pages"] = Json::Value(Json::arrayValue);
        project["pages"].append(pageEntry("Shown", shown));
        project["pages"].append(pageEntry("News", imported));
        project["position"] = Json::Value(Json::arrayValue);
        project["position"].append(0);
        TestEnvironment::writeFile(canvas + "/shown.html", shown);
        TestEnvironment::writeFile(canvas + "/news.html", imported);
        d->Ask(ProjectController::SetProjectDataMessage, JsonHelper::WriteJsonToString(project));
        d->Ask(WebBrowserController::RefreshWebBrowserMessage);
        return waitFor([this] {
            return js("window.pw && pw.editor.isLoaded() && pw.editor.current === 'Shown'"
                      " && Object.keys(pw.editor.pages).length === 2")
                    .toBool();
        });
    };
    // The page as both exports write it: {web page, e-mail}.
    const auto exported = [&](const std::string &into) {
        exportParent = TestEnvironment::makeTempDir(into);
        const size_t before = notices.size();
        clickPage("#btn-export-web");
        EXPECT_TRUE(waitLong([&] { return notices.size() == before + 1; }, 60000));
        Json::Value request(Json::objectValue);
        request["path"] = exportParent + "/email";
        request["url"] = "";
        d->Ask(ProjectController::ExportAsEmailProjectDataMessage,
               JsonHelper::WriteJsonToString(request));
        return std::make_pair(notices.empty()
                                      ? std::string()
                                      : TestEnvironment::readFile(notices.back() + "/news.html"),
                              TestEnvironment::readFile(exportParent + "/email/news.html"));
    };
    ASSERT_TRUE(useProject(news("./resource-images/a.png", "")));

    // Export as e-mail offers to update the image links; the folder fills the panel's rows.
    window->form().actionExportAsEmail->trigger();
    SettingsDelegate *settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitFor([settings] { return settings->isVisible(); }));
    QTest::mouseClick(settings->form().pushButtonUpdateLinks, Qt::LeftButton);
    QTest::mouseClick(settings->form().pushButtonCancelProcess, Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return panelShown(); }));
    clickPage("#links-folder");
    QTest::keyClicks(window->editorView(), QString::fromStdString(folder));
    clickPage("#btn-links-apply");
    ASSERT_FALSE(panelShown());
    EXPECT_EQ(pageSource("News"), news(given, " data-pw-address=\"1\""));

    // Both exports and a test send of the e-mail: the page's own doctype and tables.
    driveDialogs();
    const auto out = exported("panel");
    for (const std::string &html : {out.first, out.second}) {
        EXPECT_EQ(html.rfind(doctype, 0), 0u) << html;
        EXPECT_EQ(html.find("<tbody"), std::string::npos) << html;
        EXPECT_EQ(html.find("data-pw-"), std::string::npos) << html;
        EXPECT_NE(html.find("<img src=\"" + given + "\""), std::string::npos) << html;
    }
    Json::Value send(Json::objectValue);
    send["html"] = out.second;
    // Every image has its own address now: the check before the send lets it go at once.
    d->Ask(ExportController::SendTestExportEmailMessage, JsonHelper::WriteJsonToString(send));
    ASSERT_TRUE(waitLong([this] { return smtp.messages().size() == 1; }, 60000));
    const std::string sent =
            std::regex_replace(decodedQuotedPrintable(SmtpPeer::content(smtp.messages()[0])),
                               std::regex("\r\n"), "\n");
    const std::string body = out.second.substr(0, out.second.find_last_not_of(" \n") + 1);
    EXPECT_NE(sent.find(body), std::string::npos) << sent;

    // Shown, then saved: the page keeps its own doctype.
    Json::Value show(Json::objectValue);
    show["method"] = WebBrowserController::ActivateEditorPage;
    show["params"] = "{\"pageName\":\"News\"}";
    d->Ask(WebBrowserController::SendMessageMessage, JsonHelper::WriteJsonToString(show));
    ASSERT_TRUE(waitFor([this] {
        return js("pw.editor.isLoaded() && pw.editor.current === 'News'").toBool();
    }));
    const std::string file = TestEnvironment::makeTempDir("saved") + "/News.pwt";
    d->Ask(AppController::UpdateProjectActionMessage);
    Json::Value save(Json::objectValue);
    save["path"] = file;
    d->Ask(SaveActionsController::SaveProjectMessage, JsonHelper::WriteJsonToString(save));
    const Json::Value saved = JsonHelper::readObject(
            TestEnvironment::capture("unzip -p '" + file + "' project.json"));
    std::string html;
    for (const Json::Value &page : JsonHelper::getArray(saved, "pages"))
        if (JsonHelper::getString(page, "name") == "News")
            html = JsonHelper::getString(page, "html");
    EXPECT_EQ(html.rfind(doctype + "\n", 0), 0u) << html;
    EXPECT_NE(html.find(given), std::string::npos) << html;

    // The same page with the address written by hand leaves with the same bytes.
    ASSERT_TRUE(useProject(news(given, "")));
    const auto byHand = exported("by-hand");
    EXPECT_EQ(out.first, byHand.first);
    EXPECT_EQ(out.second, byHand.second);
    EXPECT_EQ(smtp.messages().size(), 1u);
}

} // namespace
