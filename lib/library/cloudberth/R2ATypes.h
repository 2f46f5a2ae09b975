#pragma once

#include <cstdint>
#include <string>
#include <wx/string.h>

// Client states of the hosted-storage client.
typedef int R2A_CLIENT_STATE;
enum : int {
    R2A_STATE_NOT_CONNECTED = 0,
    R2A_STATE_CONNECTING = 1,
    R2A_STATE_LOGGED_IN = 2,
    R2A_STATE_READY = 3,
    R2A_STATE_DOWNLOAD = 4,
    R2A_STATE_OPENING = 5,
    R2A_STATE_TRANSACTION = 6,
    R2A_STATE_CLOSING = 7
};

// Codes handed to the client's callbacks, and the negative results of its operations.
typedef int R2A_RESULTCODE;
enum : int {
    R2A_OK = 0,
    R2A_TRANSACTION_CLOSED = 1,
    R2A_OUT_PASSTHROUGH = 2,
    R2A_OUT_WARNING = 3,
    R2A_OUT_ERROR = 4,
    R2A_DIALOG_ENDED = 5,
    R2A_TIMEOUT = 6,
    R2A_OUT_FILE_ARRIVED = 8,
    R2A_OUT_PROGRESS = 9,
    R2A_OUT_FEEDBACK = 10,
    R2A_OUT_RUN_FINISHED = 11,
    R2A_OUT_REQUEST_TRACE = 13,
    R2A_OUT_ANSWER_TRACE = 14,

    R2A_ERR_NO_CALLBACKS = -1,
    R2A_ERR_IN_TRANSACTION = -2,
    R2A_ERR_EMPTY_URL = -3,
    R2A_ERR_EMPTY_MESSAGE = -4,
    R2A_ERR_NO_ACTION_URL = -5,
    R2A_ERR_NO_FACTORY = -6,
    R2A_ERR_ACCOUNT_NOT_SET = -7,
    R2A_ERR_ACCOUNT_UNKNOWN = -8,
    R2A_ERR_RUN_IN_PROGRESS = -9,
    R2A_ERR_NOT_CONNECTED = -10,
    R2A_NOVALIDSLUGID = -11,
    R2A_ERR_NO_FILES = -12,
    R2A_ERR_NO_MANIFEST_ANSWER = -13,
    R2A_ERR_NOT_ALLOWED = -14,
    R2A_ERR_SUSPENDED = -15
};

// Kind of a remote operation for the path-depth rule.
enum R2A_PERMISSION { R2A_PERM_READ = 0, R2A_PERM_CHANGE = 1, R2A_PERM_UPLOAD = 2 };

// Close reasons of a transaction.
enum EReasonCode {
    R2A_REASON_DIGEST_CHECKED = 1,
    R2A_REASON_STOPPED = 2,
    R2A_REASON_ERROR = 3,
    R2A_REASON_DONE = 4
};

// Run flags of SSyncData.
enum : uint32_t {
    R2A_SYNC_DIGEST = 0x1,
    R2A_SYNC_DOWNLOAD = 0x2,
    R2A_SYNC_COPIES = 0x4,
    R2A_SYNC_UTF8 = 0x8000
};

// The client's configuration, copied by value by Rudi2Vez::Config.
struct R2AConfig
{
    bool resultAsJson = false;
    int serverId = -1;
    bool clientFreesFileJobs = true;
    bool progressAsCounter = true;
    std::string supplement;
    // Plain http is accepted only for loopback service addresses and only with this test
    // setting; everything else must be https.
    bool allowLoopbackHttp = false;
};

// Parameters of one upload or download run.
struct SSyncData
{
    int accountId = -1;
    uint32_t flags = 0;
    int mode = 0;
    wxString listText;
    bool fullPath = false;
    wxString sourcePath;
    wxString targetPath;
    bool reserved = false;
    wxString archiveExtension;
    long taskId = 0;
};

// One storage account of the signed-in user.
struct SAccountData
{
    std::string slug;
    std::string publishUrl;
    std::string streamUrl;
    std::string siteUrl;
    std::string shopUrl;
    std::string storageUrl;
    std::string formsUrl;
    std::string albumsUrl;
    std::string apiUrl;
    int id = 0;
    std::string status;
};

// One entry of an answer's "errors" array.
struct SResponseError
{
    int code = 0;
    int severity = 0;
    std::string description;
    std::string descriptionLocale;
};
