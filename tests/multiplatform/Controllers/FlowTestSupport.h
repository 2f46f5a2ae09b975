#pragma once

// Shared by the save and open flow tests: recording stand-ins for the neighbouring
// controllers, the real file-system controller, and a driver that answers modal dialogs.

#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "RecordingReceiver.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace FlowTest {

using Call = RecordingReceiver::Call;
// A neighbouring controller not under test: answers the canned reply for its type (the empty
// text when none).
using Recorder = RecordingReceiver;

// {"path": path}, as the preference store and the file services answer.
inline std::string pathText(const std::string &path)
{
    Json::Value value(Json::objectValue);
    value["path"] = path;
    return JsonHelper::WriteJsonToString(value);
}

// The real file services, recording what reaches them. Well-known paths are those a test sets.
class RecordingFileSystem : public FileSystemController
{
public:
    RecordingFileSystem(DispatcherManager *dispatcher, std::vector<Call> *calls)
        : FileSystemController(dispatcher)
        , m_calls(calls)
    {
        dispatcher->AttachReceiver(MessageCodes::FileSystemController, this);
    }
    void TreatMessage(int type, std::string &text) override
    {
        m_calls->push_back({MessageCodes::FileSystemController, type, text});
        FileSystemController::TreatMessage(type, text);
    }
    std::string GetNativePath(FileSystemController::EPaths id) override
    {
        const auto found = nativePaths.find(id);
        return found == nativePaths.end() ? std::string() : found->second;
    }
    bool LaunchFileWithApp(const std::string &, const std::string &) override { return false; }

    std::map<int, std::string> nativePaths;

private:
    std::vector<Call> *m_calls;
};

// Answers modal dialogs in turn: each step runs once on the next modal widget that shows.
// A modal widget that shows when no step is left is rejected and noted, so a test never hangs.
class ModalDriver
{
public:
    using Step = std::function<void(QWidget *)>;

    ModalDriver() { poll(); }
    ~ModalDriver() { *m_alive = false; }

    void then(Step step) { m_steps.push_back(std::move(step)); }
    bool done() const { return m_steps.empty(); }
    const std::vector<std::string> &unexpected() const { return m_unexpected; }

private:
    void poll()
    {
        std::shared_ptr<bool> alive = m_alive;
        QTimer::singleShot(5, [this, alive] {
            if (!*alive)
                return;
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible()) {
                if (m_steps.empty()) {
                    m_unexpected.push_back(modal->windowTitle().toStdString());
                    modal->close();
                } else {
                    Step step = std::move(m_steps.front());
                    m_steps.pop_front();
                    step(modal);
                }
            }
            poll();
        });
    }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::deque<Step> m_steps;
    std::vector<std::string> m_unexpected;
};

// The neighbours every flow test attaches: project, application flow, page bridge, alerts,
// logger, preferences and main window, all recording; the file services are real.
struct Neighbours
{
    DispatcherManager dispatcher;
    std::vector<Call> calls;
    std::map<int, std::unique_ptr<Recorder>> stub;
    RecordingFileSystem fileSystem {&dispatcher, &calls};

    Neighbours()
    {
        for (int code : {MessageCodes::ProjectController, MessageCodes::AppController,
                         MessageCodes::WebBrowserController, MessageCodes::AlertsController,
                         MessageCodes::LoggerController, MessageCodes::PreferencesController,
                         MessageCodes::MainWindowController})
            stub[code] = std::make_unique<Recorder>(&dispatcher, code, &calls,
                                                    Recorder::Unanswered::Empty);
    }

    Recorder &at(int code) { return *stub.at(code); }

    // The messages routed so far as (code, type) pairs, 19106 included.
    std::vector<std::pair<int, int>> order() const
    {
        std::vector<std::pair<int, int>> result;
        for (const Call &call : calls)
            result.emplace_back(call.code, call.type);
        return result;
    }

    std::vector<int> types() const
    {
        std::vector<int> result;
        for (const Call &call : calls)
            result.push_back(call.type);
        return result;
    }

    int count(int type) const
    {
        int n = 0;
        for (const Call &call : calls)
            n += call.type == type ? 1 : 0;
        return n;
    }

    // The request of the first message of that type, parsed; {} when none was routed.
    Json::Value request(int type) const
    {
        for (const Call &call : calls)
            if (call.type == type)
                return JsonHelper::readObject(call.text);
        return Json::Value(Json::objectValue);
    }
};

} // namespace FlowTest
