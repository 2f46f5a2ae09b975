/*
 * Runs account look-ups and uploads as queued tasks and carries their outcomes to the receiver on
 * the GUI thread. An upload has two stages: the finished look-up delivers the account and starts
 * the transfer, whose end delivers success or an error. Results pass through Deliver, which makes
 * a worker wait until its slot ran. Each job gets a new road number, and cancelling marks that
 * number so that its deliveries are dropped. m_dataMutex guards the job's server, folder, slug and
 * last file, and must be free whenever Deliver or the receiver is called.
 */
#include "MyCommTasker.h"

#include "AppConfig.h"
#include "CommTaskerDat.h"
#include "CommTaskerList.h"
#include "FtpWorkerEngine.h"
#include "FtpWorkerMessages.h"
#include "JsonHelper.h"
#include "Rudi2Vez.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <wx/filename.h>
#include <wx/log.h>

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer by a macro, Clang through __has_feature; both end in this one
// switch.
#define PW_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PW_THREAD_SANITIZER 1
#endif
#endif
#if PW_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace {
const char *const kLookUpFailed =
        "Unable to connect to your account. Please check your connection and login credentials.";

std::string MessageJson(const std::string &text)
{
    Json::Value value(Json::objectValue);
    value["message"] = text;
    return JsonHelper::WriteJsonToString(value);
}

// A null progress leaves the "progress" member out instead of writing an empty one.
std::string ProgressJson(const char *notification, const char *progress)
{
    Json::Value value(Json::objectValue);
    value["notification"] = notification;
    if (progress)
        value["progress"] = progress;
    return JsonHelper::WriteJsonToString(value);
}

// One delivery handed from a worker to the GUI thread; the worker waits until it ran or was
// dropped. The handshake is ours (not a blocking queued call) so that every access to the
// data handed over is ordered by a mutex the race checkers see.
struct Handoff
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::function<void()> call;

    void Finish()
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the worker's
        // test of finished and its wait.
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        done.notify_all();
    }
};

class DeliveryEvent : public QEvent
{
public:
    static QEvent::Type Kind()
    {
        // The static registers one event number for the whole process, so event() can recognise a
        // DeliveryEvent by type alone.
        static const int kind = QEvent::registerEventType();
        return static_cast<QEvent::Type>(kind);
    }
    explicit DeliveryEvent(std::shared_ptr<Handoff> handoff)
        : QEvent(Kind())
        , m_handoff(std::move(handoff))
    { }
    // Delivered or discarded with its receiver: the worker goes on either way.
    ~DeliveryEvent() override { m_handoff->Finish(); }
    void Run()
    {
        {
            // Passing through the mutex orders the worker's write of call before the read below.
            // It is released again before the call: the worker needs it to wake from its timed
            // wait and notice closing while a slot runs long.
            std::lock_guard<std::mutex> lock(m_handoff->mutex);
        }
        m_handoff->call();
    }

private:
    // Shared with the worker, which may stop waiting on closing while the event is still queued;
    // whoever lets go last frees it.
    std::shared_ptr<Handoff> m_handoff;
};

// Qt's event queue hands an event to the GUI thread under a lock that ThreadSanitizer cannot
// see (Qt is not instrumented); these two tell it of that hand-over.
void handOver(void *event)
{
#if PW_THREAD_SANITIZER
    __tsan_release(event);
#else
    (void)event;
#endif
}

void takeOver(void *event)
{
#if PW_THREAD_SANITIZER
    __tsan_acquire(event);
#else
    (void)event;
#endif
}

bool OnGuiThread()
{
    // Without an application object there is no GUI thread, and the answer is false.
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void PumpGui()
{
    // Handles queued events for about 5 ms, so that deliveries waiting in the queue run and let
    // their workers go on. Off the GUI thread it does nothing.
    if (OnGuiThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

MyCommTasker::MyCommTasker(NetworkController *controller, bool)
    : QObject(nullptr)
    , m_controller(controller)
{
    const AppConfig &config = AppConfig::instance();
    m_appId = config.value("hosted.app_id", "PWT");
    m_caBundle = config.value("tls.ca_bundle", "/etc/ssl/certs/ca-certificates.crt");
    CommTasker::SetMessageHook(&MyCommTasker::GuiMessage);
}

MyCommTasker::~MyCommTasker()
{
    // The flag comes first, so that deliveries taken from the queue during the release skip their
    // slots. Both release calls stand here because the base destructors run when this class's
    // members and its event() are already gone.
    m_closing.store(true);
    // Workers blocked in a delivery are let through (the slots now drop everything).
    BeginRelease(&PumpGui);
    Release();
}

void MyCommTasker::GuiMessage(const wxString &text, const wxString &caption, int style)
{
    QCoreApplication *app = QCoreApplication::instance();
    // With no event loop to show a box, the text goes to the log instead.
    if (!app || QCoreApplication::closingDown()) {
        wxLogWarning("%s", text);
        return;
    }
    QString body = QString::fromUtf8(text.utf8_str());
    QString title = QString::fromUtf8(caption.utf8_str());
    // The box opens later on the GUI thread, and the caller does not wait for it to be closed. The
    // lambda therefore holds its own copies of the texts, not references to the arguments.
    QMetaObject::invokeMethod(
            app,
            [body, title, style]() {
                QMessageBox box(style & 0x200 ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                                body);
                // Shows markup in a message literally instead of rendering it.
                box.setTextFormat(Qt::PlainText);
                box.exec();
            },
            Qt::QueuedConnection);
}

void MyCommTasker::SetReceiver(const Receiver &receiver)
{
    m_receiver = receiver;
}

void MyCommTasker::SetTransferSettings(const std::string &appId, const std::string &caBundle)
{
    // The engine is created under the same mutex, so a new bundle either reaches the existing
    // engine here or is picked up by GetFtpEngine; it cannot fall between the two.
    std::lock_guard<std::mutex> lock(m_engineMutex);
    m_appId = appId;
    m_caBundle = caBundle;
    if (FtpWorkerEngine *engine = m_engine.load())
        engine->SetCaBundle(wxString::FromUTF8(caBundle));
}

FtpWorkerEngine *MyCommTasker::GetFtpEngine()
{
    if (FtpWorkerEngine *engine = m_engine.load())
        return engine;
    // The second test under the lock keeps two threads that both saw null from creating two
    // engines. The pointer is stored after SetCaBundle, so the lock-free test above never hands
    // out an engine without its bundle.
    std::lock_guard<std::mutex> lock(m_engineMutex);
    if (!m_engine.load()) {
        // Lives to the end of the process: late jobs may still refer to it.
        FtpWorkerEngine *engine = new FtpWorkerEngine(1);
        engine->SetCaBundle(wxString::FromUTF8(m_caBundle));
        m_engine.store(engine);
    }
    return m_engine.load();
}

wxString MyCommTasker::GetAppId()
{
    std::lock_guard<std::mutex> lock(m_engineMutex);
    return wxString::FromUTF8(m_appId);
}

ServerInfo MyCommTasker::GetServer(int id)
{
    // Hands out a copy made under the lock; an id other than the current job's gives a default
    // ServerInfo.
    std::lock_guard<std::mutex> lock(m_dataMutex);
    return id == m_server.IDServer ? m_server : ServerInfo();
}

wxString MyCommTasker::GetProxyUrl(ServerInfo *)
{
    return wxString();
}

bool MyCommTasker::GetIncludeHidden()
{
    return false;
}

bool MyCommTasker::GetServerCredentials(ServerInfo *)
{
    return false;
}

bool MyCommTasker::GetAutoPassive()
{
    return true;
}

wxString MyCommTasker::ExecResultText()
{
    wxString text;
    GetExecResult(&text);
    return text;
}

void MyCommTasker::Deliver(Slot slot, const std::string &sMsg)
{
    if (m_closing.load() || QCoreApplication::closingDown() || !QCoreApplication::instance())
        return;
    // The road is noted when the delivery is made, and compared when it runs. If road 3 is
    // cancelled, a queued delivery of road 3 is dropped, while the next job counts m_road to 4 and
    // its deliveries pass.
    int road = m_road.load();
    auto call = [this, slot, message = sMsg, road]() {
        if (m_closing.load() || m_cancelledRoad.load() == road)
            return;
        // A count above zero tells CancelUpload that it may have been called from inside a slot.
        // The catch keeps a receiver's std::exception out of Qt's event handling and lets the
        // count go down again.
        m_inDelivery.fetch_add(1);
        try {
            (this->*slot)(message);
        } catch (const std::exception &error) {
            wxLogError("Task result not delivered: %s", error.what());
        }
        m_inDelivery.fetch_sub(1);
    };
    // Posting and waiting here would block the very thread that has to run the event.
    if (OnGuiThread()) {
        call();
        return;
    }
    // Blocking hand-over: the worker waits until the slot ran on the GUI thread.
    auto handoff = std::make_shared<Handoff>();
    handoff->call = call;
    DeliveryEvent *event = new DeliveryEvent(handoff);
    // Locked before posting, so the GUI thread cannot run or finish the hand-over until this
    // worker waits. postEvent takes ownership of the event, which must not be touched afterwards.
    std::unique_lock<std::mutex> lock(handoff->mutex);
    handOver(event);
    QCoreApplication::postEvent(this, event);
    while (!handoff->finished) {
        // Closing sends no notification of its own, so the wait ends every 100 ms to look at the
        // flags. The loop tests finished again because a wait may also end without cause.
        handoff->done.wait_for(lock, std::chrono::milliseconds(100));
        // Closing: the slots drop everything, nothing is left to wait for.
        if (m_closing.load() || QCoreApplication::closingDown())
            return;
    }
}

bool MyCommTasker::event(QEvent *event)
{
    takeOver(event);
    if (event->type() != DeliveryEvent::Kind())
        return QObject::event(event);
    static_cast<DeliveryEvent *>(event)->Run();
    return true;
}

void MyCommTasker::DeliverMessage(Slot slot, const wxString &message)
{
    Deliver(slot, MessageJson(std::string(message.utf8_str())));
}

// Builds and queues the first stage for both kinds of job. When it returns false, the failure slot
// has already been given the reason, so callers need not report it again.
bool MyCommTasker::StartLookUp(CommTaskUpdateCB update, CommTaskFinishedCB finished, Slot failure)
{
    ServerInfo server;
    {
        // Works on a copy, so the mutex is free again before the task is built and before a
        // failure is delivered.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        server = m_server;
    }
    CommTaskerDat *task = CreateTaskDat(19, &server, nullptr, nullptr, -1);
    if (!task) {
        DeliverMessage(failure, ExecResultText());
        return false;
    }
    // Set before ExecTask, because a worker may finish the task before that call returns.
    task->SetCallbacks(update, finished, this);
    // The id of this task, not the queue's last one: a worker may start another meanwhile.
    long id = 0;
    if (!ExecTask(task, &id)) {
        DeliverMessage(failure, ExecResultText());
        return false;
    }
    m_currentTask.store(id);
    return true;
}

// The log-in look-up on its own: its finished callback ends with the account delivery, so no
// transfer follows and folder and slug are emptied.
bool MyCommTasker::GetCloudberthAccounts(ServerInfo *server)
{
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        m_server = *server;
        m_localFolder.clear();
        m_slug.clear();
        m_lastFile.clear();
    }
    // m_road starts at 0 and m_cancelledRoad at -1, so the first job is road 1 and nothing counts
    // as cancelled before it. The step comes before any delivery of the new job, which would
    // otherwise carry the old number.
    m_road.fetch_add(1);
    return StartLookUp(cbCommTaskUpdateAccount, cbCommTaskFinishedAccount,
                       &MyCommTasker::DoErrorCloudberthAccountInfo);
}

bool MyCommTasker::Upload(ServerInfo *server, const std::string &localFolder,
                          const std::string &slug)
{
    {
        // Folder and slug are kept for DoUpload, which runs later from the look-up's callback.
        // Clearing the last file lets the new job report a file that the previous job ended with.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        m_server = *server;
        m_localFolder = localFolder;
        m_slug = slug;
        m_lastFile.clear();
    }
    m_road.fetch_add(1);
    Deliver(&MyCommTasker::DoRefreshUploadWithMessage,
            ProgressJson("Retrieving account information...", "Upload"));
    return StartLookUp(cbCommTaskUpdateUpload, cbCommTaskFinishedUpload,
                       &MyCommTasker::DoErrorUpload);
}

// The second stage, started by cbCommTaskFinishedUpload once the account is known.
bool MyCommTasker::DoUpload()
{
    // Re-arms DoSuccessUpload, which passes on one success for each transfer.
    m_successReported.store(false);
    ServerInfo server;
    std::string folder, slug;
    {
        std::lock_guard<std::mutex> lock(m_dataMutex);
        server = m_server;
        folder = m_localFolder;
        slug = m_slug;
    }
    CommTaskerDat *task = CreateTaskDat(11, &server, nullptr, nullptr, -1);
    if (!task) {
        // Ends the road as a failed start does: the transfer dialog offers Retry.
        DeliverMessage(&MyCommTasker::DoErrorUpload, ExecResultText());
        return false;
    }
    Deliver(&MyCommTasker::DoRefreshUploadWithMessage,
            ProgressJson("Uploading to your Brightfen account...",
                         "Communicating with your Brightfen account."));
    // A slug of "news" gives the remote folder "/news/storage".
    task->SetRemote(wxString::FromUTF8("/" + slug + "/storage"), wxString());
    task->SetLocal(wxString(), wxString());
    task->AddOptions(FTPOPT_FULL_PATHS);
    // DirName takes the whole text as a folder; a plain wxFileName would read the last part as a
    // file name. The folder itself is the single entry of the list, with the invalid size since a
    // folder has none of its own.
    wxFileName path = wxFileName::DirName(wxString::FromUTF8(folder));
    FtpFileInfo entry;
    entry.Init(path.GetFullPath(), static_cast<uint64_t>(wxInvalidSize.GetValue()),
               path.GetModificationTime(), true, false, -1, false);
    task->FileList().push_back(entry);
    task->SetCallbacks(cbCommTaskUpdateUpload, cbCommTaskFinishedUpload, this);
    long id = 0;
    if (!ExecTask(task, &id)) {
        DeliverMessage(&MyCommTasker::DoErrorUpload, ExecResultText());
        return false;
    }
    m_currentTask.store(id);
    return true;
}

bool MyCommTasker::CancelUpload()
{
    // Marked before the task is deleted, so that whatever the deletion still makes the callbacks
    // deliver is already dropped.
    m_cancelledRoad.store(m_road.load());
    long id = m_currentTask.load();
    // The lambda keeps the id read above, so a job started before the next tick is not the one
    // deleted.
    if (m_inDelivery.load() > 0 && OnGuiThread()) {
        // Inside a delivery a worker waits in the client's callback: stop on the next tick.
        QTimer::singleShot(0, this, [this, id]() { DeleteTask(id); });
        return true;
    }
    DeleteTask(id);
    return true;
}

void MyCommTasker::cbCommTaskUpdateAccount(long, unsigned long, void *) { }

void MyCommTasker::cbCommTaskFinishedAccount(long taskId, int, void *user)
{
    MyCommTasker *self = static_cast<MyCommTasker *>(user);
    if (!self)
        return;
    // The shared pointer keeps the task alive while it is read here; null means it has already
    // been removed, and there is nothing to report.
    std::shared_ptr<CommTaskerDat> task = self->GetTask(taskId);
    if (!task)
        return;
    StateType state;
    wxString result;
    {
        // State and text are read under one lock so that they belong together. The lock ends with
        // the block, before Deliver can make this thread wait.
        CommTaskerDat::ReadLock lock(task.get());
        state = task->GetState();
        result = task->GetResultText();
    }
    if (state == ST_DONE || state == ST_UNUSED_5) {
        self->Deliver(&MyCommTasker::DoApplyCloudberthAccountInfo, std::string(result.utf8_str()));
    } else if (state == ST_FAILED) {
        self->DeleteTask(taskId);
        // A look-up that fails while running sends JSON null, whereas one that cannot start sends
        // an object with a "message"; the receiver has to accept both.
        self->Deliver(&MyCommTasker::DoErrorCloudberthAccountInfo, "null\n");
    } else if (state == ST_CANCELLED || state == ST_SKIPPED) {
        self->DeleteTask(taskId);
    }
}

void MyCommTasker::cbCommTaskUpdateUpload(long taskId, unsigned long job, void *user)
{
    MyCommTasker *self = static_cast<MyCommTasker *>(user);
    if (!self)
        return;
    std::shared_ptr<CommTaskerDat> task = self->GetTask(taskId);
    // The look-up stage of an upload shares this callback but carries no file to name.
    if (!task || task->GetTaskType() == TT_RDIR)
        return;
    // The file whose body the reporting job carries.
    bool deleting = false;
    ftpWorkerMsg *record =
            self->GetFtpEngine()->GetMsgByNumber(static_cast<uint32_t>(job), &deleting);
    if (!record || deleting)
        return;
    std::string path(record->localPath.utf8_str());
    std::string name(wxFileName(record->localPath).GetFullName().utf8_str());
    {
        // Progress comes repeatedly for one file, so a notice is sent just when the path changes.
        // Paths are compared, not names: "a/logo.png" followed by "b/logo.png" gives two notices,
        // both reading "logo.png". The lock ends before Deliver, because the GUI thread may be
        // waiting for it in DoApplyCloudberthAccountInfo.
        std::lock_guard<std::mutex> lock(self->m_dataMutex);
        if (name.empty() || path == self->m_lastFile)
            return;
        self->m_lastFile = path;
    }
    Json::Value value(Json::objectValue);
    value["notification"] = name;
    self->Deliver(&MyCommTasker::DoRefreshUploadWithMessage, JsonHelper::WriteJsonToString(value));
}

// Serves both stages of an upload; the task type tells the look-up from the transfer.
void MyCommTasker::cbCommTaskFinishedUpload(long taskId, int, void *user)
{
    MyCommTasker *self = static_cast<MyCommTasker *>(user);
    if (!self)
        return;
    std::shared_ptr<CommTaskerDat> task = self->GetTask(taskId);
    if (!task)
        return;
    StateType state;
    wxString result, failure;
    bool lookUp = task->GetTaskType() == TT_RDIR;
    {
        CommTaskerDat::ReadLock lock(task.get());
        state = task->GetState();
        result = task->GetResultText();
        failure = task->GetFailMessage();
    }
    int road = self->m_road.load();
    if ((state == ST_DONE || state == ST_UNUSED_5) && lookUp) {
        self->Deliver(&MyCommTasker::DoApplyCloudberthAccountInfo, std::string(result.utf8_str()));
        // Deliver has waited for the receiver, which may have cancelled while handling the
        // account. Then the cancelled road equals the one read before the delivery, and the
        // transfer is not started.
        if (self->m_cancelledRoad.load() != road && !self->m_closing.load())
            self->DoUpload();
    } else if (state == ST_DONE || state == ST_UNUSED_5) {
        Rudi2Vez *client = self->GetCloudberthEngine(-1);
        SAccountData account;
        // Without account data there is no address to report, so the job ends as an error although
        // the transfer task is done.
        if (!client || !client->GetAccountData(-1, &account)) {
            self->DeliverMessage(&MyCommTasker::DoErrorUpload, kLookUpFailed);
            return;
        }
        Json::Value value(Json::objectValue);
        value["message"] = "Message READY/READY_WITH_WARNING";
        value["url"] = account.storageUrl;
        self->Deliver(&MyCommTasker::DoSuccessUpload, JsonHelper::WriteJsonToString(value));
    } else if (state == ST_FAILED) {
        // A failed look-up gets the fixed connection text, a failed transfer the task's own
        // message, copied before the task is deleted.
        wxString text = lookUp ? wxString(kLookUpFailed) : failure;
        self->DeleteTask(taskId);
        self->DeliverMessage(&MyCommTasker::DoErrorUpload, text);
    } else if (state == ST_CANCELLED || state == ST_SKIPPED) {
        self->DeleteTask(taskId);
        // After CancelUpload this is dropped with the rest of its road; the receiver hears it just
        // when the task was stopped in another way.
        self->DeliverMessage(&MyCommTasker::DoErrorUpload, "Message KILLED/SKIPPED");
    }
}

void MyCommTasker::DoSuccessUpload(const std::string &sMsg)
{
    // exchange tests and sets in one step, so a repeated success before the next DoUpload is
    // ignored.
    if (!m_successReported.exchange(true) && m_receiver.successUpload)
        m_receiver.successUpload(sMsg);
}

void MyCommTasker::DoErrorCloudberthAccountInfo(const std::string &sMsg)
{
    if (m_receiver.errorCloudberthAccountInfo)
        m_receiver.errorCloudberthAccountInfo(sMsg);
}

void MyCommTasker::DoRefreshUploadWithMessage(const std::string &sMsg)
{
    // Progress goes to the log, not to the receiver. The "%s" keeps percent signs in file names
    // from being read as format codes.
    wxLogMessage("%s", wxString::FromUTF8(sMsg).Trim());
}

void MyCommTasker::DoErrorUpload(const std::string &sMsg)
{
    if (m_receiver.errorUpload)
        m_receiver.errorUpload(sMsg);
}

void MyCommTasker::DoApplyCloudberthAccountInfo(const std::string &sMsg)
{
    Json::Value value = JsonHelper::readObject(sMsg);
    {
        // The account JSON gets the log-in's name and password added here and goes to the receiver
        // without being logged. The lock ends before the receiver runs: it may start an upload,
        // which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_dataMutex);
        value["user_name"] = m_server.ServerName;
        value["password"] = m_server.EffectivePass();
    }
    if (m_receiver.applyCloudberthAccountInfo)
        m_receiver.applyCloudberthAccountInfo(JsonHelper::WriteJsonToString(value));
}
