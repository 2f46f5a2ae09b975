// The test send of an exported e-mail against a real SMTP server (aiosmtpd): the export
// controller with the real SMTP and server controllers; the application flow continues the
// send as its continue step does once the settings check has passed.
#include "AppController.h"
#include "DialogTestSupport.h"
#include "ExportController.h"
#include "ProjectController.h"
#include "PublishController.h"
#include "SendingTestSupport.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace SendingTest;

TEST(ExportTestSend, TheExportedEmailReachesTheProjectsRecipients)
{
    SmtpPeer peer;
    ASSERT_TRUE(peer.start("plain")) << peer.peer.errors().toStdString();
    Neighbours n;
    // The server entry needs the port the peer is listening on, so the peer has to be started
    // first.
    const Json::Value reference = n.addServer(peer.port(), "None", true);

    RecordingReceiver project(&n.dispatcher, MessageCodes::ProjectController);
    Json::Value data(Json::objectValue);
    data["email_server"] = reference;
    data["email"]["type"] = "single";
    data["email"]["to"] = "reader@x.test";
    data["email"]["from"] = "Sender <s@x.test>";
    data["email"]["subject"] = "Spring news";
    project.answer(ProjectController::GetProjectDataMessage, JsonHelper::WriteJsonToString(data));
    RecordingReceiver flow(&n.dispatcher, MessageCodes::AppController);
    // This reply is sent back through the same dispatcher to the exporter, so the exporter must be
    // attached before the ask below sets the chain off.
    flow.replies[AppController::SendEmailFromExportActionMessage] = [&](const std::string &) {
        n.dispatcher.Ask(ExportController::DoSendTestExportEmailMessage);
        return std::string();
    };
    ExportController exporter(nullptr, &n.dispatcher);
    n.dispatcher.AttachReceiver(MessageCodes::ExportController, &exporter);

    // Set up before the ask, because a modal dialog holds the calling code until it is closed.
    whenModal([](QWidget *modal) { static_cast<QDialog *>(modal)->accept(); });
    Json::Value html(Json::objectValue);
    html["html"] = "<html><body><p>Exported for a test.</p></body></html>";
    EXPECT_EQ(n.ask(ExportController::SendTestExportEmailMessage, html), "");

    const auto messages = peer.messages();
    // ASSERT stops here when nothing arrived, since the next lines index message 0.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["rcpt_tos"].toArray().at(0).toString(), "reader@x.test");
    EXPECT_TRUE(SmtpPeer::content(messages[0]).contains("Exported for a test."));
    EXPECT_TRUE(SmtpPeer::headers(messages[0]).contains("Subject: Spring news"));
    EXPECT_EQ(n.publish.requests(PublishController::FinishedProgressUIMessage),
              std::vector<std::string> {"{\"success\":true}\n"});
    EXPECT_TRUE(n.log.lines.empty()) << n.log.all();
    // The dispatcher was given a pointer to a local object, so it is taken out before that object
    // goes.
    n.dispatcher.DeAttachReceiver(MessageCodes::ExportController);
}
