// The publish success dialog, driven with QTest; its neighbours are recording stand-ins.
#include "../Controllers/PublishTestSupport.h"

#include "AppResources.h"
#include "CloudberthLoginController.h"
#include "ErrorLog.h"
#include "ExportController.h"
#include "FileSystemController.h"
#include "MessageCodes.h"
#include "PublishSuccessDelegate.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Unanswered = RecordingReceiver::Unanswered;

// Prepares a logged-out dialog with a folder and an HTML text, but does not show it, so a test can
// still change the account answer first. The dispatcher is declared before the members that use
// its address, and the dialog last, so the dialog is destroyed while its neighbours still exist.
class PublishSuccessDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { AppResources::init(); }

    PublishSuccessDialogTest()
    {
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &errors);
        loggedIn(false);
        // The accented letter and the dash are written as UTF-8 bytes. They make the clipboard and
        // e-mail checks fail if the HTML is converted with another encoding on its way.
        dialog.setSuccessData("/exports/News_exported", "<p>Caf\xC3\xA9 \xE2\x80\x94 news</p>");
    }
    ~PublishSuccessDialogTest() override
    {
        dialog.hide();
        // Undoes the attachment made by hand in the constructor, before errors itself is
        // destroyed.
        dispatcher.DeAttachReceiver(MessageCodes::LoggerController);
    }
    // Changes only the answer that will be given. A dialog that is already open keeps its state
    // until it is shown again.
    void loggedIn(bool in)
    {
        login.answer(CloudberthLoginController::GetCloudberthTypeAccountMessage,
                     in ? R"({"type":"cloudberth"})" : R"({"type":"none"})");
    }

    DispatcherManager dispatcher;
    ErrorLog errors {&dispatcher};
    RecordingReceiver login {&dispatcher, MessageCodes::CloudberthLoginController, nullptr,
                             Unanswered::Empty};
    RecordingReceiver files {&dispatcher, MessageCodes::FileSystemController, nullptr,
                             Unanswered::Empty};
    RecordingReceiver exporter {&dispatcher, MessageCodes::ExportController, nullptr,
                                Unanswered::Empty};
    PublishSuccessDelegate dialog {&dispatcher, nullptr};
};

TEST_F(PublishSuccessDialogTest, FormMatchesTheDesign)
{
    const auto &ui = dialog.form();
    EXPECT_EQ("Email Project Successfully Published!", dialog.windowTitle().toStdString());
    EXPECT_EQ("Success!  Images online, email code perfected. Now you can:",
              ui.labelHeader->text().toStdString());
    EXPECT_EQ("Copy the code", ui.toolButtonCopyCode->text().toStdString());
    EXPECT_EQ("Get HTML file", ui.toolButtonGetHtml->text().toStdString());
    EXPECT_EQ("Test it or Send it", ui.toolButtonSendTest->text().toStdString());
    for (QToolButton *button :
         {ui.toolButtonCopyCode, ui.toolButtonGetHtml, ui.toolButtonSendTest}) {
        // A null pixmap would mean that the icon's resource was not found, which is why the suite
        // initialises AppResources first.
        EXPECT_FALSE(button->icon().pixmap(64, 64).isNull());
        EXPECT_EQ(QSize(64, 64), button->iconSize());
        EXPECT_GE(button->minimumWidth(), 180);
        EXPECT_EQ(Qt::ToolButtonTextUnderIcon, button->toolButtonStyle());
    }
    EXPECT_TRUE(ui.labelSubText->text().startsWith("<b>Maybe login next time? \xE2\x80\x94</b>"));
    EXPECT_TRUE(ui.labelSubText->text().contains(QString::fromUtf8("you\xE2\x80\x99re")));
    EXPECT_TRUE(ui.labelSubText->text().endsWith(QString::fromUtf8("yup\xE2\x80\xA6 Outlook.")));
    EXPECT_TRUE(ui.label_2->text().contains(">Email Marketing Service Provider</a>."));
    // With this off, a click on the link emits linkActivated and the dialog can route the address
    // itself; QLabel would otherwise open it directly.
    EXPECT_FALSE(ui.label_2->openExternalLinks());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
}

// Without a log-in the hint shows at the natural height; after a log-in it is hidden and the
// dialog is 60 pixels shorter.
TEST_F(PublishSuccessDialogTest, LogInHintFollowsTheAccountState)
{
    dialog.show();
    // Taken from the first showing and compared with the later ones: 433 high without a log-in,
    // 433 - 60 = 373 with one.
    const QSize natural = dialog.size();
    EXPECT_EQ(QSize(637, 433), natural);
    EXPECT_FALSE(dialog.form().labelSubText->isHidden());
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    dialog.hide();

    loggedIn(true);
    dialog.show();
    EXPECT_EQ(QSize(natural.width(), natural.height() - 60), dialog.size());
    EXPECT_TRUE(dialog.form().labelSubText->isHidden());
    dialog.hide();

    loggedIn(false);
    dialog.show();
    // Back at the full height after the second change, so the 60 pixels are restored and do not
    // add up over several showings.
    EXPECT_EQ(natural, dialog.size());
    EXPECT_FALSE(dialog.form().labelSubText->isHidden());
    // Three showings, three questions: the account state is asked for each time and not
    // remembered.
    EXPECT_EQ(3, login.count(CloudberthLoginController::GetCloudberthTypeAccountMessage));
}

TEST_F(PublishSuccessDialogTest, CopyPutsTheHtmlOnTheClipboardAndResetsTheButtonLater)
{
    dialog.show();
    QElapsedTimer clock;
    // Started before the first click, so the time measured at the end covers the whole life of the
    // first timer.
    clock.start();
    QTest::mouseClick(dialog.form().toolButtonCopyCode, Qt::LeftButton);
    EXPECT_EQ(QString::fromUtf8("<p>Caf\xC3\xA9 \xE2\x80\x94 news</p>"),
              QApplication::clipboard()->text());
    // The text changes within the click itself. When it is reset it reads Copy Code, while the
    // form starts with Copy the code.
    EXPECT_EQ("Copied", dialog.form().toolButtonCopyCode->text().toStdString());
    // Places the second click 300 ms after the first, while the first timer is still running.
    settle(300);
    QTest::mouseClick(dialog.form().toolButtonCopyCode, Qt::LeftButton);
    // Each copy starts its own timer: the first one resets the text.
    ASSERT_TRUE(waitFor([&]() { return dialog.form().toolButtonCopyCode->text() == "Copy Code"; },
                        5000));
    // The reset must not come too early; the bound is a little under two seconds to allow for
    // timer tolerance.
    EXPECT_GE(clock.elapsed(), 1900);
}

TEST_F(PublishSuccessDialogTest, ButtonsRouteTheirMessages)
{
    dialog.show();
    QTest::mouseClick(dialog.form().toolButtonGetHtml, Qt::LeftButton);
    ASSERT_EQ(1, files.count(FileSystemController::OpenFileMessage));
    // The path is the one given to setSuccessData(), passed on unchanged. Unlike the test e-mail
    // button, this one leaves the dialog open.
    EXPECT_EQ("/exports/News_exported",
              JsonHelper::pathOf(files.requests(FileSystemController::OpenFileMessage)[0]));
    EXPECT_TRUE(dialog.isVisible());

    bool closedFirst = false;
    // Visibility is recorded while the export request is being handled. A check after the click
    // could not tell whether the dialog closed before or after sending.
    exporter.replies[ExportController::SendTestExportEmailMessage] = [&](const std::string &) {
        closedFirst = !dialog.isVisible();
        return std::string();
    };
    QTest::mouseClick(dialog.form().toolButtonSendTest, Qt::LeftButton);
    EXPECT_TRUE(closedFirst);
    ASSERT_EQ(1, exporter.count(ExportController::SendTestExportEmailMessage));
    EXPECT_EQ("<p>Caf\xC3\xA9 \xE2\x80\x94 news</p>",
              JsonHelper::getString(JsonHelper::readObject(exporter.requests(
                                            ExportController::SendTestExportEmailMessage)[0]),
                                    "html"));

    // Sending the test e-mail closed the dialog, so it is shown again for the link and the OK
    // button.
    dialog.show();
    // The signal is emitted directly, so the test does not depend on where the link text lies
    // within the label.
    emit dialog.form().label_2->linkActivated("https://cloudberth.example/help/x");
    ASSERT_EQ(1, files.count(FileSystemController::OpenURLMessage));
    EXPECT_EQ("https://cloudberth.example/help/x",
              JsonHelper::getString(JsonHelper::readObject(files.requests(
                                            FileSystemController::OpenURLMessage)[0]),
                                    "url"));
    QTest::mouseClick(dialog.form().pushButtonOk, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(PublishSuccessDialogTest, ComesBackToTheFrontOnlyWhenVisible)
{
    // The dialog has not been shown yet, so the call must leave it hidden. The short wait gives
    // delayed work a chance to show it by mistake.
    dialog.CheckIfNeedToBeShown();
    settle(100);
    EXPECT_FALSE(dialog.isVisible());

    dialog.show();
    // Counted after show(), which asks once itself. An unchanged count below proves that the
    // dialog was brought forward without going through a new showing.
    const int asked = login.count(CloudberthLoginController::GetCloudberthTypeAccountMessage);
    dialog.CheckIfNeedToBeShown();
    settle(100);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(asked, login.count(CloudberthLoginController::GetCloudberthTypeAccountMessage));
}

} // namespace
