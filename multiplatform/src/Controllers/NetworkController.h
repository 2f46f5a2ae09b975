#pragma once

#include "MessageReceiver.h"

#include <memory>
#include <string>

class MyCommTasker;
class ServerInfo;
class SessionCredentials;

// The application's door to the hosted service: starts and applies the account look-up of the
// log-in, uploads an e-mail's images, cancels a transfer and owns the task queue that runs them.
// The queue hands every result to the plain operations below, always on the GUI thread.
//
// The hosted password is written to the stored account only while remembering credentials is
// on; otherwise it is kept in memory for the run (uploads use it) until the user logs out, in
// the holder the application shares with the settings window.
class NetworkController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        CloudberthStartGetAccountInfoMessage = 12100,
        ApplyCloudberthAccountInfoMessage = 12101,
        ErrorCloudberthAccountInfoMessage = 12102,
        UploadToCloudberthMessage = 12103,
        CancelTransferMessage = 12107,
        IsConnectedMessage = 12108,
    };

    // The task queue needs the wxWidgets base library: create this controller after the
    // logger. The API address is read from the settings file (hosted.api_base).
    explicit NetworkController(DispatcherManager *dispatcher);
    ~NetworkController() override;
    NetworkController(const NetworkController &) = delete;
    NetworkController &operator=(const NetworkController &) = delete;

    // Address of every hosted-account record: https, or http to 127.0.0.0/8 when
    // allowLoopbackHttp (tests; also handed to the hosted client). False, and every road
    // refused, for any other address.
    bool SetApiBase(const std::string &url, bool allowLoopbackHttp);
    // Application id and CA bundle of the queue's TLS jobs.
    void SetTransferSettings(const std::string &appId, const std::string &caBundle);
    // The holder of the password kept for the run (one of its own until the application
    // hands over the shared one). Never null.
    void SetSessionCredentials(std::shared_ptr<SessionCredentials> credentials);
    const std::shared_ptr<SessionCredentials> &sessionCredentials() const
    {
        return m_sessionCredentials;
    }

    std::string CloudberthStartGetAccountInfo(const std::string &request);
    std::string ApplyCloudberthAccountInfo(const std::string &request);
    std::string ErrorCloudberthAccountInfo(const std::string &request);
    std::string UploadToCloudberth(const std::string &request);
    std::string CancelTransfer(const std::string &request);
    std::string IsConnected(const std::string &request);

    // Results of the task queue ({"message"} or {"message", "url"}) and the progress relay.
    std::string ErrorUpload(const std::string &text);
    std::string SuccessUpload(const std::string &text);
    std::string RefreshUploadWithMessage(const std::string &text);

private:
    ServerInfo HostedRecord(int id, const std::string &name, const std::string &user,
                            const std::string &password) const;
    bool RememberCredentials();
    // The stored account of that e-mail (20108).
    std::string StoredAccount(const std::string &email);
    void EndUploadRoad() { m_uploadRoad = false; }

    MyCommTasker *m_tasker = nullptr;
    std::string m_apiBase;
    bool m_apiBaseAccepted = false;
    bool m_allowLoopbackHttp = false;
    // Credentials of the last successful look-up, for the rest of the run.
    std::shared_ptr<SessionCredentials> m_sessionCredentials;
    // An upload road runs (from 12103 to its success, failure or cancel).
    bool m_uploadRoad = false;
};
