#pragma once

// The world the project tests run in: the real dispatcher, the real file-system controller
// (work folder in the test's temporary cache location, resources in the built share folder),
// the real project controller, and recording stand-ins for the controllers it talks to that
// are not part of these tests.
#include "DispatcherManager.h"
#include "EncodeHelper.h"
#include "FileSystemController.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"
#include "MessageReceiver.h"
#include "ProjectController.h"
#include "RecordingReceiver.h"
#include "ResourcesController.h"
#include "TestEnvironment.h"
#include "WebBrowserController.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace ProjectTestPeers {

namespace fs = std::filesystem;

using Call = RecordingReceiver::Call;
// Records every message it receives, in one log shared with the other stand-ins, and
// answers from its table (the request unchanged otherwise, as for a missing controller).
using Recorder = RecordingReceiver;

inline Json::Value json(const std::string &text)
{
    return JsonHelper::ReadStringToJson(text);
}

inline std::string text(const Json::Value &value)
{
    return JsonHelper::WriteJsonToString(value);
}

struct ProjectWorld
{
    ProjectWorld()
    {
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        dispatcher.AttachReceiver(MessageCodes::ProjectController, &project);
        // What the resources controller's save leaves in the staging folder (the work
        // resources are packed from where they lie).
        resources.replies[ResourcesController::SaveResourcesMessage] =
                [this](const std::string &request) {
                    const fs::path staging = path(FileSystemController::CompressFolderPath);
                    TestEnvironment::writeFile((staging / "resources.json").string(),
                                               "{\"counter\":1,\"resources\":[]}\n");
                    return request;
                };
    }

    // A preparation still under way routes to the stand-ins below.
    ~ProjectWorld() { project.Settle(); }

    std::string route(int code, int type, const std::string &request = std::string())
    {
        std::string message = request;
        dispatcher.RouteMessage(code, type, message);
        return message;
    }

    std::string routeProject(int type, const std::string &request = std::string())
    {
        return route(MessageCodes::ProjectController, type, request);
    }

    std::string path(int pathId)
    {
        Json::Value request(Json::objectValue);
        request["path_id"] = pathId;
        return JsonHelper::getString(
                json(route(MessageCodes::FileSystemController, FileSystemController::PathToMessage,
                           text(request))),
                "path");
    }

    std::string work() { return path(FileSystemController::WorkFolderPath); }

    // Texts of the 19106 reports, in order.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> found;
        for (const Call &call : calls) {
            if (call.code == MessageCodes::LoggerController)
                found.push_back(JsonHelper::getString(json(call.text), "message"));
        }
        return found;
    }

    std::vector<Call> callsTo(int code) const { return messagesTo(calls, code); }

    // The page methods sent through 14100, in order.
    std::vector<int> pageMethods() const
    {
        std::vector<int> methods;
        for (const Call &call : callsTo(MessageCodes::WebBrowserController)) {
            if (call.type == WebBrowserController::SendMessageMessage)
                methods.push_back(JsonHelper::getInt(json(call.text), "method"));
        }
        return methods;
    }

    DispatcherManager dispatcher;
    std::vector<Call> calls;
    FileSystemLinuxController files {&dispatcher};
    ProjectController project {&dispatcher};
    Recorder logger {&dispatcher, MessageCodes::LoggerController, &calls};
    Recorder page {&dispatcher, MessageCodes::WebBrowserController, &calls};
    Recorder resources {&dispatcher, MessageCodes::ResourcesController, &calls};
    Recorder profiles {&dispatcher, MessageCodes::ProfilesController, &calls};
    Recorder lists {&dispatcher, MessageCodes::ListsController, &calls};
    Recorder alerts {&dispatcher, MessageCodes::AlertsController, &calls};
    Recorder window {&dispatcher, MessageCodes::MainWindowController, &calls};
};

// An archive written by Python's zipfile: entries {name, text} or {name, symlink}.
inline void makeArchive(const std::string &archive, const Json::Value &entries)
{
    Json::Value spec(Json::objectValue);
    spec["path"] = archive;
    spec["entries"] = entries;
    const std::string specFile = TestEnvironment::makeTempDir("spec") + "/spec.json";
    TestEnvironment::writeFile(specFile, text(spec));
    const std::string script =
            TestEnvironment::sourceDir() + "/tests/peers/make_project_archive.py";
    ASSERT_EQ(0, TestEnvironment::run("/usr/bin/python3 '" + script + "' '" + specFile + "'"));
}

inline Json::Value entry(const std::string &name, const std::string &content)
{
    Json::Value value(Json::objectValue);
    value["name"] = name;
    value["text"] = content;
    return value;
}

// An entry of any bytes, UTF-8 or not.
inline Json::Value bytesEntry(const std::string &name, const std::string &bytes)
{
    Json::Value value(Json::objectValue);
    value["name"] = name;
    value["base64"] = EncodeHelper::encodeBase64(bytes);
    return value;
}

} // namespace ProjectTestPeers
