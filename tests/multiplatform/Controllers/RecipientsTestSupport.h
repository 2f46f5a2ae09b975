#pragma once

#include "DispatcherManager.h"
#include "ErrorLog.h"
#include "FileSystemLinuxController.h"
#include "JsonHelper.h"
#include "ListsController.h"
#include "PreferencesController.h"
#include "ProfilesController.h"
#include "RecipientData.h"
#include "RecordingReceiver.h"
#include "SmtpController.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <filesystem>
#include <memory>
#include <string>

// The neighbours of the recipients controllers in tests: the real file-system controller
// (data files under the temporary XDG_DATA_HOME), the error log, an address check that
// answers as the SMTP controller's 38103 does, and the preference store's default list.
namespace RecipientsTest {

inline std::string dataFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                           + "/../Postwright")
            .toStdString();
}
inline std::string profilesFile()
{
    return dataFolder() + "/profiles.data";
}
inline std::string listsFile()
{
    return dataFolder() + "/lists.data";
}

// Removes both data files and anything kept aside, so a test starts from a clean folder.
inline void clearDataFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(dataFolder(), ec);
}

// The 38103 answer for {"emails", "strict"}: every address must match the pattern whole,
// letter case ignored; without "strict" the text is split at commas.
inline std::string checkAddresses(const std::string &request)
{
    const Json::Value req = JsonHelper::readObject(request);
    const QString emails = QString::fromStdString(JsonHelper::getString(req, "emails"));
    const QRegularExpression pattern("^[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]+$",
                                     QRegularExpression::CaseInsensitiveOption);
    QStringList candidates;
    if (JsonHelper::getBool(req, "strict"))
        candidates << emails;
    else
        for (const QString &part : emails.split(','))
            if (!part.trimmed().isEmpty())
                candidates << part.trimmed();
    bool valid = !candidates.isEmpty();
    for (const QString &candidate : candidates)
        valid = valid && pattern.match(candidate).hasMatch();
    Json::Value answer(Json::objectValue);
    answer["valid"] = valid;
    return JsonHelper::WriteJsonToString(answer);
}

struct Neighbours
{
    DispatcherManager dispatcher;
    ErrorLog log {&dispatcher};
    FileSystemLinuxController files {&dispatcher};
    RecordingReceiver smtp {&dispatcher, MessageCodes::SmtpController};
    RecordingReceiver preferences {&dispatcher, MessageCodes::PreferencesController};
    std::string defaultList = "{\"id\":-1}";

    Neighbours()
    {
        dispatcher.AttachReceiver(MessageCodes::LoggerController, &log);
        dispatcher.AttachReceiver(MessageCodes::FileSystemController, &files);
        smtp.replies[SmtpController::ValidateEmailAdressesMessage] = checkAddresses;
        preferences.replies[PreferencesController::GetDefaultEmailListMessage] =
                [this](const std::string &) { return defaultList; };
        preferences.replies[PreferencesController::SetDefaultEmailListMessage] =
                [this](const std::string &request) {
                    defaultList = request;
                    return std::string();
                };
    }

    std::string ask(int type, const std::string &request = std::string())
    {
        return dispatcher.Ask(type, request);
    }
    Json::Value askJson(int type, const Json::Value &request)
    {
        return JsonHelper::ReadStringToJson(ask(type, JsonHelper::WriteJsonToString(request)));
    }
};

// Both controllers attached and started as the main window starts them.
struct Recipients
{
    Recipients(Neighbours &n, ProfileDelegate *profileDialog = nullptr,
               ListDelegate *listDialog = nullptr, AddExistingProfilesDelegate *addDialog = nullptr)
        : neighbours(n)
        , profiles(profileDialog, nullptr, &n.dispatcher)
        , lists(listDialog, addDialog, &n.dispatcher)
    {
        n.dispatcher.AttachReceiver(MessageCodes::ProfilesController, &profiles);
        n.dispatcher.AttachReceiver(MessageCodes::ListsController, &lists);
        n.ask(ProfilesController::InitProfilesMessage);
        n.ask(ListsController::InitListsMessage);
    }
    ~Recipients()
    {
        neighbours.dispatcher.DeAttachReceiver(MessageCodes::ProfilesController);
        neighbours.dispatcher.DeAttachReceiver(MessageCodes::ListsController);
    }
    void save()
    {
        neighbours.ask(ProfilesController::SaveProfilesMessage);
        neighbours.ask(ListsController::SaveListsMessage);
    }

    Neighbours &neighbours;
    ProfilesController profiles;
    ListsController lists;
};

inline Json::Value parse(const std::string &text)
{
    return JsonHelper::ReadStringToJson(text);
}

} // namespace RecipientsTest
