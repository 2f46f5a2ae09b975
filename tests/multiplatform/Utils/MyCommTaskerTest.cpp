#include "MyCommTasker.h"

#include "FtpWorkerEngine.h"
#include "JsonHelper.h"
#include "StandIn.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {
// A queue that cannot make the upload task itself (the look-up before it works).
class NoUploadTaskTasker : public MyCommTasker
{
public:
    using MyCommTasker::MyCommTasker;
    CommTaskerDat *CreateTaskDat(int type, ServerInfo *server, wxEvtHandler *handler, void *user,
                                 int accountId) override
    {
        if (type == kUploadTask)
            return nullptr;
        return MyCommTasker::CreateTaskDat(type, server, handler, user, accountId);
    }
    static const int kUploadTask = 11;
};

struct Delivery
{
    std::string slot;
    std::string text;
    bool onGuiThread;
};

class MyCommTaskerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.startForTestUser());
        makeTasker<MyCommTasker>();
    }
    template<class T> void makeTasker()
    {
        endTasker();
        tasker.reset(new T(nullptr, false));
        tasker->SetTransferSettings("PWT", peer.caFile());
        MyCommTasker::Receiver receiver;
        receiver.successUpload = Recorder("success");
        receiver.errorCloudberthAccountInfo = Recorder("errorAccount");
        receiver.errorUpload = Recorder("errorUpload");
        receiver.applyCloudberthAccountInfo = Recorder("apply");
        tasker->SetReceiver(receiver);
        server.IDServer = 7;
        server.Protocol = PROT_CLOUDBERTH;
        server.Url = peer.base();
        server.ServerName = kTestUser;
        server.ServerUser = kTestUser;
        server.ServerPass = kTestPassword;
    }
    void TearDown() override { endTasker(); }
    void endTasker()
    {
        if (!tasker)
            return;
        // The application's engine outlives its queue; here its workers end with the test.
        FtpWorkerEngine *engine = tasker->GetFtpEngine();
        tasker.reset();
        delete engine;
    }

    std::function<void(const std::string &)> Recorder(const std::string &slot)
    {
        return [this, slot](const std::string &text) {
            deliveries.push_back(
                    {slot, text,
                     QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
    }
    // Lets the GUI thread deliver until a slot of that name ran (bounded).
    bool WaitFor(const std::string &slot, int ms = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            for (const Delivery &delivery : deliveries)
                if (delivery.slot == slot)
                    return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return false;
    }
    void Settle(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    int Count(const std::string &slot)
    {
        int n = 0;
        for (const Delivery &delivery : deliveries)
            n += delivery.slot == slot ? 1 : 0;
        return n;
    }

    StandIn peer;
    ServerInfo server;
    std::unique_ptr<MyCommTasker> tasker;
    std::vector<Delivery> deliveries;
};

TEST_F(MyCommTaskerTest, LogInDeliversTheAccountOnTheGuiThread)
{
    ASSERT_TRUE(tasker->GetCloudberthAccounts(&server));
    ASSERT_TRUE(WaitFor("apply"));
    const Delivery &apply = deliveries.back();
    EXPECT_TRUE(apply.onGuiThread);
    Json::Value value = JsonHelper::ReadStringToJson(apply.text);
    EXPECT_EQ(kTestUser, JsonHelper::getString(value, "user_name"));
    EXPECT_EQ(kTestPassword, JsonHelper::getString(value, "password"));
    EXPECT_EQ(1u, JsonHelper::getArray(value, "cloudberth_accounts").size());
}

// Plain http to a loopback service: refused by the hosted client by default, used once the
// queue is told to allow it.
TEST_F(MyCommTaskerTest, PlainHttpToLoopbackOnlyWhenAllowed)
{
    StandIn plain;
    ASSERT_TRUE(plain.start(false));
    Json::Value behaviour(Json::objectValue);
    behaviour["user"] = kTestUser;
    behaviour["password"] = kTestPassword;
    plain.setBehaviour(behaviour);
    ASSERT_EQ(plain.base().rfind("http://127.0.0.1:", 0), 0u) << plain.base();
    server.Url = plain.base();
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "allowed" : "default");
        deliveries.clear();
        if (allow)
            tasker->SetAllowLoopbackHttp(true);
        tasker->GetCloudberthAccounts(&server);
        ASSERT_TRUE(WaitFor(allow ? "apply" : "errorAccount"));
        EXPECT_EQ(Count(allow ? "errorAccount" : "apply"), 0);
        EXPECT_EQ(plain.requests().empty(), !allow);
    }
}

TEST_F(MyCommTaskerTest, FailedLogInDeliversNull)
{
    server.ServerPass = "wrong";
    ASSERT_TRUE(tasker->GetCloudberthAccounts(&server));
    ASSERT_TRUE(WaitFor("errorAccount"));
    EXPECT_EQ("null\n", deliveries.back().text);
    EXPECT_TRUE(deliveries.back().onGuiThread);
}

TEST_F(MyCommTaskerTest, MissingPasswordIsReportedAtOnce)
{
    server.ServerPass.clear();
    EXPECT_FALSE(tasker->Upload(&server, "/nowhere", "s1"));
    ASSERT_EQ(1, Count("errorUpload"));
    EXPECT_NE(std::string::npos,
              deliveries.back().text.find("userid and password are not specified"));
}

TEST_F(MyCommTaskerTest, UploadDeliversOneSuccessWithTheStorageAddress)
{
    std::string dir = TestEnvironment::makeTempDir("work");
    TestEnvironment::writeFile(dir + "/emails/proj/a.png", "PNGDATA");
    ASSERT_TRUE(tasker->Upload(&server, dir + "/emails", "s1"));
    ASSERT_TRUE(WaitFor("success")) << (deliveries.empty() ? "" : deliveries.back().text);
    EXPECT_TRUE(deliveries.back().onGuiThread);
    Json::Value value = JsonHelper::ReadStringToJson(deliveries.back().text);
    EXPECT_EQ("Message READY/READY_WITH_WARNING", JsonHelper::getString(value, "message"));
    EXPECT_NE("", JsonHelper::getString(value, "url"));
    EXPECT_EQ(1, Count("apply"));
    Settle(300);
    EXPECT_EQ(1, Count("success"));
    EXPECT_EQ(0, Count("errorUpload"));
}

TEST_F(MyCommTaskerTest, CancelDuringTheLookUpStopsTheRoadSilently)
{
    std::string dir = TestEnvironment::makeTempDir("work");
    TestEnvironment::writeFile(dir + "/emails/proj/a.png", "PNGDATA");
    ASSERT_TRUE(tasker->Upload(&server, dir + "/emails", "s1"));
    long lookUp = tasker->GetCurrentTaskId();
    EXPECT_TRUE(tasker->CancelUpload());
    Settle(3000);
    EXPECT_EQ(0, Count("success"));
    EXPECT_EQ(0, Count("errorUpload"));
    EXPECT_EQ(lookUp, tasker->GetCurrentTaskId()); // no upload task was started
    EXPECT_TRUE(peer.puts().empty());
}
} // namespace

TEST_F(MyCommTaskerTest, UploadTaskThatCannotBeMadeEndsTheRoadWithAnError)
{
    makeTasker<NoUploadTaskTasker>();
    std::string dir = TestEnvironment::makeTempDir("work");
    TestEnvironment::writeFile(dir + "/emails/proj/a.png", "PNGDATA");
    ASSERT_TRUE(tasker->Upload(&server, dir + "/emails", "s1"));
    ASSERT_TRUE(WaitFor("errorUpload"));
    EXPECT_EQ(0, Count("success"));
    EXPECT_TRUE(peer.puts().empty());
}
