#pragma once

#include "LazyDialog.h"
#include "MessageReceiver.h"

#include <json/json.h>
#include <string>
#include <unordered_map>

class ProfileDelegate;
class ProfileColumnsSaver;

// Owns the recipient profiles of "profiles.data" and the column set every profiles table
// shows; everything else reads and changes profiles through its messages.
class ProfilesController : public MessageReceiver
{
public:
    enum MessageType {
        InitProfilesMessage = 41100,
        SaveProfilesMessage = 41101,
        GetProfileMessage = 41102,
        SetProfileMessage = 41103,
        RemoveProfileMessage = 41104,
        GetProfilesMessage = 41105,
        ShowProfilesDialogMessage = 41106,
        ShowProfileColumnMessage = 41107,
        SetProfilesColumnsMessage = 41108,
        StoreProfilesMessage = 41109,
    };

    ProfilesController(LazyDialog<ProfileDelegate> dialog, ProfileColumnsSaver *settings,
                       DispatcherManager *dispatcher);

    // The settings window may be created after this controller.
    void setColumnsSaver(ProfileColumnsSaver *settings) { m_settings = settings; }

    virtual std::string InitProfiles(const std::string &request);
    virtual std::string SaveProfiles(const std::string &request);
    virtual std::string GetProfile(const std::string &request);
    virtual std::string SetProfile(const std::string &request);
    virtual std::string RemoveProfile(const std::string &request);
    virtual std::string GetProfiles(const std::string &request);
    virtual std::string ShowProfileColumn(const std::string &request);
    virtual std::string SetProfilesColumns(const std::string &request);
    virtual std::string ShowProfilesDialog(const std::string &request);
    // Writes "profiles.data" as the document stands, without taking a window's column state:
    // sent when a person has finished a change (a dialog saved, a removal confirmed), so that
    // the change outlives a crash. The request is ignored; the answer is empty.
    virtual std::string StoreProfiles(const std::string &request);

    static Json::Value getDefaultProfileData();

private:
    Json::Value *findProfileById(int id);
    void writeFile();
    Json::Value &profiles();

    LazyDialog<ProfileDelegate> m_dialog;
    ProfileColumnsSaver *m_settings;
    Json::Value m_document;
    std::unordered_map<int, Json::ArrayIndex> m_positions; // id -> first position
    bool m_indexed = false;
};
