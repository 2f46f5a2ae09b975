/*
 * Checks server answers and acts on them, with a class for each kind of answer behind a common
 * base. An answer comes in through Init, ValidateMsg decides whether it can be used, and DoIt
 * carries out its effect; GetResultString hands out the text kept in m_result. The state of the
 * answer in hand sits in public fields of the base, so a handler object can work on just one
 * answer at a time.
 */
#pragma once

#include "R2ATypes.h"

#include <string>
#include <vector>
#include <wx/string.h>

#include <json/json.h>

class Rudi2Vez;

// Base of the answer handlers: common-field check, status check and the helpers of the
// upload run. One object per class serves every answer; Init resets it.
class R2ARespHandler
{
public:
    // Virtual because Rudi2Vez deletes its handlers through pointers to this base.
    virtual ~R2ARespHandler() = default;
    virtual bool DoIt() = 0;
    virtual wxString GetResultString() { return m_result; }
    // Classes that do not override this, such as R2ARespHandler_Transaction, get the base check
    // alone.
    virtual bool ValidateMsg();

    bool Init(Rudi2Vez *client, const Json::Value &answer);
    bool GetError(wxString &out);
    std::string GetFirstServerErrorText() const;
    bool HasErrorCode(int code) const;

    bool SubmitItemForUpload(unsigned long id, const std::string &url);
    bool RemoveItemFromListById(unsigned long id);
    bool MakeJsonFeedback(const std::string &action, Json::Value &record);
    bool ValidateWithField(const char *field, const wxString &missingText);

    Json::Value m_answer;
    std::vector<SResponseError> m_errors;
    wxString m_errorText;
    // Not owned: the destructor leaves it alone. It is null at construction, so nothing may use it
    // before Init.
    Rudi2Vez *m_client = nullptr;
    unsigned long m_job = 0;
    long m_subId = 0;
    wxString m_result;
};

class R2ARespHandler_Connect : public R2ARespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
};

class R2ARespHandler_CreateAccount : public R2ARespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
};

class R2ARespHandler_UserInfo : public R2ARespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
};

class R2ARespHandler_DirListing : public R2ARespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
};

class R2ARespHandler_Transaction : public R2ARespHandler
{
public:
    bool DoIt() override;
};

class R2ARespHandler_FolderDownload : public R2ARespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;

private:
    bool QueuePage(const wxString &relative);
    bool CreateFolder(const wxString &path);
};

class R2ARespHandler_Upload : public R2ARespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
    bool RemoveItemFromList();
};

class R2ARespHandler_AfterUpload : public R2ARespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
};

class R2ARespHandler_TransactionClose : public R2ARespHandler
{
public:
    bool ValidateMsg() override;
    bool DoIt() override;
};

class R2ARespHandler_GetFile : public R2ARespHandler
{
public:
    bool DoIt() override;
};

// Delete, move and folder creation answers: a result record built from the request.
class R2ARespHandler_Delete : public R2ARespHandler
{
public:
    bool DoIt() override;
};

class R2ARespHandler_AfterMove : public R2ARespHandler
{
public:
    bool DoIt() override;
};

class R2ARespHandler_AfterMakeDir : public R2ARespHandler
{
public:
    bool DoIt() override;
};

// A manifest page answered after the transaction was closed: accepted and ignored.
class R2ARespHandler_Dummy : public R2ARespHandler
{
public:
    // Touches neither the answer nor the client, so a late page changes nothing here and still
    // counts as handled.
    bool DoIt() override { return true; }
};
