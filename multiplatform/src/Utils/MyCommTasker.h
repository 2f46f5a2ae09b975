#pragma once

#include "CommTasker.h"
#include "CommTaskerDat.h"
#include "ServerInfo.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class NetworkController;

// The application's task queue: the hosted account look-up of a log-in and the upload of an
// e-mail's images, every result handed to the GUI thread through one of the five slots.
class MyCommTasker : public QObject, public CommTasker
{
    Q_OBJECT
public:
    // Where the results go: the controller's operations, set by the controller.
    struct Receiver
    {
        std::function<void(const std::string &)> successUpload;
        std::function<void(const std::string &)> errorCloudberthAccountInfo;
        std::function<void(const std::string &)> errorUpload;
        std::function<void(const std::string &)> applyCloudberthAccountInfo;
    };

    MyCommTasker(NetworkController *controller, bool unused);
    ~MyCommTasker() override;

    FtpWorkerEngine *GetFtpEngine() override;
    wxString GetAppId() override;
    ServerInfo GetServer(int id) override;
    wxString GetProxyUrl(ServerInfo *server) override;
    bool GetIncludeHidden() override;
    bool GetServerCredentials(ServerInfo *server) override;
    bool GetAutoPassive() override;

    void SetReceiver(const Receiver &receiver);
    // Settings read once by the application: application id, CA bundle of TLS jobs.
    void SetTransferSettings(const std::string &appId, const std::string &caBundle);

    bool GetCloudberthAccounts(ServerInfo *server);
    bool Upload(ServerInfo *server, const std::string &localFolder, const std::string &slug);
    bool CancelUpload();
    long GetCurrentTaskId() const { return m_currentTask.load(); }

    static void cbCommTaskUpdateAccount(long task, unsigned long job, void *user);
    static void cbCommTaskFinishedAccount(long task, int value, void *user);
    static void cbCommTaskUpdateUpload(long task, unsigned long job, void *user);
    static void cbCommTaskFinishedUpload(long task, int value, void *user);

public slots:
    void DoSuccessUpload(const std::string &sMsg);
    void DoErrorCloudberthAccountInfo(const std::string &sMsg);
    void DoRefreshUploadWithMessage(const std::string &sMsg);
    void DoErrorUpload(const std::string &sMsg);
    void DoApplyCloudberthAccountInfo(const std::string &sMsg);

protected:
    // Runs the deliveries handed over by workers (GUI thread).
    bool event(QEvent *event) override;

private:
    typedef void (MyCommTasker::*Slot)(const std::string &);
    // Runs the slot on the GUI thread: directly there, blocking from a worker; deliveries of
    // a cancelled road and after closing are dropped.
    void Deliver(Slot slot, const std::string &sMsg);
    void DeliverMessage(Slot slot, const wxString &message);
    bool StartLookUp(CommTaskUpdateCB update, CommTaskFinishedCB finished, Slot failure);
    bool DoUpload();
    wxString ExecResultText();
    static void GuiMessage(const wxString &text, const wxString &caption, int style);

    std::atomic<bool> m_successReported {false};
    NetworkController *m_controller;
    std::mutex m_dataMutex;
    ServerInfo m_server;
    std::string m_localFolder;
    std::string m_slug;
    std::string m_lastFile;
    std::atomic<long> m_currentTask {0};
    std::atomic<FtpWorkerEngine *> m_engine {nullptr};
    std::mutex m_engineMutex;
    Receiver m_receiver;
    std::string m_appId;
    std::string m_caBundle;
    std::atomic<int> m_road {0};
    std::atomic<int> m_cancelledRoad {-1};
    std::atomic<int> m_inDelivery {0};
    std::atomic<bool> m_closing {false};
};
