#pragma once

#include "CommMessage.h"
#include "MessageReceiver.h"

#include <json/json.h>
#include <string>
#include <vector>

class CommMessagesDelegate;

// Owns the timed progress texts shown in the transfer dialog while an e-mail is published,
// exported or sent: picks the script of a run, walks through it and starts the next stage
// when the run has succeeded. The delegate decides only when the next text is asked for.
class CommMessagesController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        InitCommunicationMessagesMessage = 45100,
        StartCommunicationMessage = 45101,
        StopCommunicationMessage = 45102,
        SuccessCommunicationMessage = 45103,
        ShowEndSuccessMessage = 45104,
        ShowEndErrorMessage = 45105,
        GetNextCommMessageMessage = 45106,
        PrintCommMessageMessage = 45107,
        IsLastCommMessageMessage = 45108,
    };

    // delegate may be null: the texts are then only walked through on request.
    CommMessagesController(CommMessagesDelegate *delegate, DispatcherManager *dispatcher);

    virtual std::string InitCommunicationMessages(const std::string &request);
    virtual std::string StartCommunication(const std::string &request);
    virtual std::string StopCommunication(const std::string &request);
    virtual std::string SuccessCommunication(const std::string &request);
    virtual std::string ShowEndSuccess(const std::string &request);
    virtual std::string ShowEndError(const std::string &request);
    virtual std::string GetNextCommMessage(const std::string &request);
    virtual std::string PrintCommMessage(const std::string &request);
    virtual std::string IsLastCommMessage(const std::string &request);

    // The script of the current run, after the image placeholder was expanded.
    const CommMessageScript &currentScript() const { return m_current; }
    const std::vector<CommMessageScript> &loggedInPool() const { return m_loggedInPool; }
    const std::vector<CommMessageScript> &loggedOutPool() const { return m_loggedOutPool; }

protected:
    // Expands the first "{{{Images}}}" step of the current script into the images in use.
    virtual void replaceImagesPlaceholder();
    // Milliseconds one unit of weight lasts for the current script.
    virtual double getSpeedBase();

private:
    static CommMessageScript loggedInScript1();
    static CommMessageScript loggedInScript2();
    static CommMessageScript loggedOutScript();
    void buildPools();
    bool loggedIn();
    bool onLastText() const;
    // The text under the cursor; null when the cursor stands on none.
    const CommMessage *textAtCursor() const;
    void reportEmptyHtml();

    CommMessagesDelegate *m_delegate;
    std::vector<CommMessageScript> m_loggedInPool;
    std::vector<CommMessageScript> m_loggedOutPool;
    CommMessageScript m_current;
    int m_headline = -1;
    int m_step = -1;
    Json::Value m_jobResult;
};
