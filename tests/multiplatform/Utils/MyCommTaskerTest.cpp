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
        // Other types still go to the base class, so the road passes its look-up and fails only
        // when it wants the upload task.
        if (type == kUploadTask)
            return nullptr;
        return MyCommTasker::CreateTaskDat(type, server, handler, user, accountId);
    }
    static const int kUploadTask = 11;
};

// A queue on which another task starts while the look-up task is being started (as a worker
// thread may do): the queue's last id is then that other task's.
class InterleavingTasker : public MyCommTasker
{
public:
    using MyCommTasker::MyCommTasker;
    wxString GetProxyUrl(ServerInfo *server) override
    {
        if (!m_interleaved) {
            // Set before the other task is created, because starting that task may come through
            // here again and would otherwise recurse.
            m_interleaved = true;
            CommTaskerDat *other = CreateTaskDat(19, server, nullptr, nullptr, -1);
            if (other && ExecTask(other))
                otherTask = GetExecResult(nullptr);
        }
        return MyCommTasker::GetProxyUrl(server);
    }
    // Stays 0 until the other task has been started; the test asserts that it is above 0 before
    // comparing ids.
    long otherTask = 0;

private:
    bool m_interleaved = false;
};

// One call of a receiver callback, in the order of arrival. The thread is noted inside the
// callback, where it can still be observed.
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
    // Replaces the queue with one of type T and resets the server data to the fixture's own peer.
    // A test that wants another address, or plain http, must set these after this call. Earlier
    // deliveries stay in the list.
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
    // Does nothing without a queue, as on the first makeTasker. The engine pointer is fetched
    // while the queue still exists, and the engine is deleted only after the queue is gone.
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
        // The slot name is captured by value, since the callback is kept long after this function
        // has returned.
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
            // The list is searched before events are processed, so an earlier delivery counts at
            // once. Tests that reuse a slot name clear the list first.
            for (const Delivery &delivery : deliveries)
                if (delivery.slot == slot)
                    return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // processEvents returns early when nothing is pending; the pause keeps the loop from
            // spinning.
            QThread::msleep(5);
        }
        return false;
    }
    // Processes events for the whole time without looking for a result. It gives late or doubled
    // deliveries the chance to arrive before a test checks that there are none.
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
    // The reference points into the vector and holds only while no further callback appends to it,
    // so no events are processed below.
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
    // The refusing pass has to come first, because the permission stays on the queue once it is
    // given.
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "allowed" : "default");
        deliveries.clear();
        if (allow)
            tasker->SetAllowLoopbackHttp(true);
        tasker->GetCloudberthAccounts(&server);
        ASSERT_TRUE(WaitFor(allow ? "apply" : "errorAccount"));
        EXPECT_EQ(Count(allow ? "errorAccount" : "apply"), 0);
        // A refused address must not be contacted at all: the service's log is empty after the
        // first pass and filled after the second.
        EXPECT_EQ(plain.requests().empty(), !allow);
    }
}

TEST_F(MyCommTaskerTest, FailedLogInDeliversNull)
{
    server.ServerPass = "wrong";
    ASSERT_TRUE(tasker->GetCloudberthAccounts(&server));
    ASSERT_TRUE(WaitFor("errorAccount"));
    // This is the text the JSON writer gives for a null value, not an empty string.
    EXPECT_EQ("null\n", deliveries.back().text);
    EXPECT_TRUE(deliveries.back().onGuiThread);
}

TEST_F(MyCommTaskerTest, MissingPasswordIsReportedAtOnce)
{
    server.ServerPass.clear();
    EXPECT_FALSE(tasker->Upload(&server, "/nowhere", "s1"));
    // Counted without processing events, so the error must have been delivered before Upload
    // returned.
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
    // The account found by the road's look-up is delivered as well, once, besides the upload's own
    // result.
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
    // Taken before the cancel, to compare with the id after the wait. No events are processed
    // between Upload and CancelUpload, so the road cannot have moved on through the GUI thread.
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

namespace {
Json::Value TestUserBehaviour()
{
    Json::Value behaviour(Json::objectValue);
    behaviour["user"] = kTestUser;
    behaviour["password"] = kTestPassword;
    return behaviour;
}

// Works on its own copy of the behaviour. The nested look-ups create the missing objects, giving
// for example {"faults":{"200000":{"kind":"fail","times":1}}} beside the user data.
Json::Value WithFault(Json::Value behaviour, const char *messageId, const char *kind)
{
    behaviour["faults"][messageId]["kind"] = kind;
    behaviour["faults"][messageId]["times"] = 1;
    return behaviour;
}
} // namespace

// A road that fails in the hosted service (a refused manifest page, a refused close, the
// service restarted and its sessions lost) ends in its failure text, and the next upload of
// the same program run succeeds.
TEST_F(MyCommTaskerTest, AFailedRoadLeavesTheClientReadyForTheNextUpload)
{
    struct Case
    {
        const char *name;
        Json::Value first; // behaviour of the failing road
        Json::Value second; // behaviour of the next road
    };
    // The restart is played by two behaviours: the first road fails under session epoch 1, and the
    // next one meets epoch 2.
    Json::Value restartFirst = WithFault(TestUserBehaviour(), "200000", "text500");
    restartFirst["session_epoch"] = 1;
    Json::Value restartSecond = TestUserBehaviour();
    restartSecond["session_epoch"] = 2;
    Json::Value silent = TestUserBehaviour();
    silent["silent"] = 60;
    const Case cases[] = {
            {"manifest page refused", WithFault(TestUserBehaviour(), "200000", "fail"),
             TestUserBehaviour()},
            {"close refused", WithFault(TestUserBehaviour(), "400000", "fail"),
             TestUserBehaviour()},
            {"service restarted", restartFirst, restartSecond},
            {"service silent", silent, TestUserBehaviour()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandIn service;
        ASSERT_TRUE(service.start(false));
        service.setBehaviour(c.first);
        // A new queue for each case; the permission and the address below must follow, since the
        // new queue and makeTasker's reset lose them.
        makeTasker<MyCommTasker>();
        tasker->SetAllowLoopbackHttp(true);
        server.Url = service.base();
        std::string dir = TestEnvironment::makeTempDir("work");
        TestEnvironment::writeFile(dir + "/emails/proj/a.png", "PNGDATA");
        deliveries.clear();
        ASSERT_TRUE(tasker->Upload(&server, dir + "/emails", "s1"));
        ASSERT_TRUE(WaitFor("errorUpload", 60000));
        EXPECT_EQ(0, Count("success"));
        // The failed road's close is answered before the service changes.
        Rudi2Vez *client = tasker->GetCloudberthEngine(-1);
        QElapsedTimer timer;
        timer.start();
        // Waits at most 30 seconds for the client to come down to the ready state or below,
        // processing events meanwhile.
        while (client->GetState() > R2A_STATE_READY && timer.elapsed() < 30000)
            Settle(20);
        ASSERT_LE(client->GetState(), R2A_STATE_READY);

        service.setBehaviour(c.second);
        // Marks where the second road's requests begin, so the first road's connect is not counted
        // below.
        size_t before = service.requests().size();
        deliveries.clear();
        ASSERT_TRUE(tasker->Upload(&server, dir + "/emails", "s1"));
        ASSERT_TRUE(WaitFor("success")) << (deliveries.empty() ? "" : deliveries.back().text);
        EXPECT_EQ(0, Count("errorUpload"));
        std::vector<Json::Value> puts = service.puts();
        ASSERT_FALSE(puts.empty());
        // The list also holds what the failed road may have sent; the last entry belongs to the
        // second road.
        EXPECT_TRUE(puts.back()["matches"].asBool());
        if (std::string(c.name) == "service restarted") {
            // One new session, the refused request repeated in it.
            std::vector<Json::Value> requests = service.requests();
            int connects = 0;
            for (size_t i = before; i < requests.size(); ++i)
                if (requests[i]["message"].isObject()
                    && requests[i]["message"]["message_id"].asInt() == 100)
                    ++connects;
            // Explains a wrong count: a message with id 100 and no session id adds "100:- ", and a
            // request without a message adds "PUT ".
            std::string seen;
            for (size_t i = before; i < requests.size(); ++i)
                seen += requests[i]["message"].isObject()
                        ? std::to_string(requests[i]["message"]["message_id"].asInt()) + ":"
                                + requests[i]["message"].get("session_id", "-").asString() + " "
                        : "PUT ";
            EXPECT_EQ(1, connects) << seen;
        }
    }
}

TEST_F(MyCommTaskerTest, TheCurrentTaskIsTheOneThisRoadStarted)
{
    makeTasker<InterleavingTasker>();
    // The cast is valid because makeTasker has just created this very type.
    InterleavingTasker *interleaving = static_cast<InterleavingTasker *>(tasker.get());
    ASSERT_TRUE(tasker->GetCloudberthAccounts(&server));
    ASSERT_GT(interleaving->otherTask, 0);
    long current = tasker->GetCurrentTaskId();
    EXPECT_NE(current, interleaving->otherTask);
    EXPECT_EQ(current, interleaving->otherTask - 1); // appended just before the other one
    ASSERT_TRUE(WaitFor("apply"));
}
