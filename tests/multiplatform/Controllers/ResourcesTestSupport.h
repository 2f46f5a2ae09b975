/*
 * Builds a self-contained world for resources tests, in which requests travel through a real
 * dispatcher to real file-system and resources controllers, while recorders take the place of
 * their neighbours. A test queues the user's answers on the window, sends a request by message
 * number, then reads back the JSON reply, the recorded page and alert messages, or the files under
 * the work folder. Building a world empties that work folder, so files left by an earlier world do
 * not carry over.
 */
#pragma once

// The world the resources tests run in: the real dispatcher, the real file-system controller
// (work folder in the test's temporary cache location, with a fresh copy of the built editor
// page), the real resources controller with its real progress dialog, and recording stand-ins
// for the logger, the alerts, the editor page, the project and the preferences.
#include "AlertsController.h"
#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "GuiTestSupport.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "ProcessingResourcesDelegate.h"
#include "ProjectController.h"
#include "RecordingReceiver.h"
#include "ResourcesController.h"
#include "ResourcesDelegate.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"

#include <QImage>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ResourcesTestSupport {

namespace fs = std::filesystem;
using Call = RecordingReceiver::Call;

inline Json::Value json(const std::string &text)
{
    return JsonHelper::ReadStringToJson(text);
}

inline std::string text(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

// A resources window whose open panels and name question answer what the test queued, as a
// user would; everything else is the real window.
class ScriptedResourcesWindow : public ResourcesDelegate
{
public:
    using ResourcesDelegate::ResourcesDelegate;

    // File, folder and name prompts draw from one queue, so a test must push answers in the order
    // the prompts will appear.
    std::string askForFile() override { return next(); }
    std::string askForFolder() override
    {
        ++folderPanels;
        return next();
    }
    std::string askForFolderName() override { return next(); }
    void prepareUI(const std::string &filter, const std::string &type, bool picker) override
    {
        // Type "image" with picker true is recorded as "image picker", and with picker false as
        // "image".
        prepared.push_back(type + (picker ? " picker" : ""));
        prepareWindow(filter);
    }

    std::deque<std::string> answers;
    std::vector<std::string> prepared;
    int folderPanels = 0;

private:
    std::string next()
    {
        // A drained queue yields an empty string, since calling front() on an empty deque is
        // undefined behaviour.
        if (answers.empty())
            return std::string();
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// An image file of the given size.
inline void writeImage(const std::string &path, int width = 4, int height = 4)
{
    fs::create_directories(fs::path(path).parent_path());
    QImage image(width, height, QImage::Format_ARGB32);
    // A QImage built from a size alone has uninitialised pixels, so the fill makes the content
    // predictable.
    image.fill(Qt::red);
    image.save(QString::fromStdString(path), "PNG");
}

inline std::string pathsText(const std::vector<std::string> &paths)
{
    // Starting from an explicit array type makes an empty list serialise as an empty array; a
    // default Json::Value would be null.
    Json::Value array(Json::arrayValue);
    for (const std::string &path : paths)
        array.append(path);
    return text(array);
}

template<class Window = ScriptedResourcesWindow> struct ResourcesWorld
{
    ResourcesWorld()
    {
        // Both controllers must be attached before work() is called below, because it gets the
        // folder by sending a request through the dispatcher.
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::ResourcesController, &resources);
        alerts.answer(AlertsController::DisplayEditorAlertDialogMessage, "{}");
        page.answer(WebBrowserController::SendMessageMessage, "");
        project.answer(ProjectController::GetProjectDataMessage, "{}");
        const fs::path folder = work();
        fs::remove_all(folder);
        fs::create_directories(folder);
        // EXPECT is used because ASSERT macros return from the function, which a constructor does
        // not allow; a failed copy marks the test failed but lets it run on.
        EXPECT_TRUE(GuiTestSupport::copyEditorPage(folder.string()));
        // Clearing comes last so that traffic caused by the setup itself does not show up in what
        // a test checks.
        calls.clear();
        logger.clear();
    }

    ~ResourcesWorld()
    {
        // The destructor body runs before any member is destroyed, so the dispatcher is told to
        // let go of both controllers while they still exist.
        dispatcher.DeAttachReceiver(MessageCodes::ResourcesController);
        dispatcher.DeAttachReceiver(MessageCodes::FileSystemController);
    }

    std::string route(int type, const std::string &request = std::string())
    {
        return dispatcher.Ask(type, request);
    }

    std::string path(int pathId)
    {
        Json::Value request(Json::objectValue);
        request["path_id"] = pathId;
        return JsonHelper::pathOf(route(FileSystemController::PathToMessage, text(request)));
    }

    fs::path work() { return path(FileSystemController::WorkFolderPath); }
    fs::path master() { return path(FileSystemController::WorkResourcesPath); }
    fs::path canvas() { return work() / "editor/email/canvas"; }

    Json::Value tree() { return json(route(ResourcesController::GetResourcesDataMessage)); }

    Json::Value node(int id)
    {
        Json::Value request(Json::objectValue);
        request["id"] = id;
        return json(route(ResourcesController::GetResourcesDataMessage, text(request)));
    }

    // The page methods sent through 14100 with their params, in order.
    std::vector<std::string> pageNotices() const
    {
        std::vector<std::string> notices;
        const std::vector<Call> received = page.calls();
        for (const Call &call : received) {
            const Json::Value request = json(call.text);
            // A request with method 7 and params "abc" becomes "7 abc". Calls are not filtered by
            // message type here, unlike in alertTexts.
            notices.push_back(std::to_string(JsonHelper::getInt(request, "method")) + " "
                              + JsonHelper::getString(request, "params"));
        }
        return notices;
    }

    std::vector<std::string> alertTexts() const
    {
        std::vector<std::string> texts;
        const std::vector<std::string> requests =
                alerts.requests(AlertsController::DisplayEditorAlertDialogMessage);
        for (const std::string &request : requests)
            texts.push_back(JsonHelper::getString(json(request), "message"));
        return texts;
    }

    // A folder on disk outside the work folder, for imports.
    fs::path source(const std::string &name)
    {
        return fs::path(TestEnvironment::makeTempDir(name));
    }

    // Members are built in declaration order and destroyed in reverse; the dispatcher stays first
    // because the others take its address.
    DispatcherManager dispatcher;
    // One list shared by the five recorders, declared ahead of them so that it outlives them.
    std::vector<Call> calls;
    FileSystemLinuxController files {&dispatcher};
    RecordingReceiver logger {&dispatcher, MessageCodes::LoggerController, &calls};
    RecordingReceiver alerts {&dispatcher, MessageCodes::AlertsController, &calls};
    RecordingReceiver page {&dispatcher, MessageCodes::WebBrowserController, &calls};
    RecordingReceiver project {&dispatcher, MessageCodes::ProjectController, &calls};
    RecordingReceiver preferences {&dispatcher, MessageCodes::PreferencesController, &calls};
    Window window {&dispatcher};
    ProcessingResourcesDelegate progress {&dispatcher, &window};
    // Stays after window and progress, whose addresses it receives.
    ResourcesController resources {&window, &progress, &dispatcher};
};

} // namespace ResourcesTestSupport
