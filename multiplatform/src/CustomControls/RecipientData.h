#pragma once

#include <json/json.h>
#include <string>

// Column numbers of a lists table; also the values of the lists document's "headers".
enum EListsData {
    ListChecked = 0,
    ListId = 1,
    ListName = 2,
    ListDescription = 3,
    ListProfiles = 4,
};

// Column numbers of a profiles table; also the values of the profiles document's "headers".
enum EProfilesData {
    ProfileChecked = 0,
    ProfileId = 1,
    ProfileName = 2,
    ProfileSurname = 3,
    ProfileEmail = 4,
    ProfileTitle = 5,
    ProfileUrl = 6,
    ProfileApp1 = 7,
    ProfileApp2 = 8,
    ProfileApp3 = 9,
    ProfileApp4 = 10,
    ProfileOtherApps = 11,
};

// Reading of record ids and column numbers from outside JSON: an integer, a real (cut to its
// integer part), a boolean (0 or 1) or null (0) is an id; a text, array or object, or a
// missing key, is no id.
namespace RecipientData {

// The ten text fields of a profile, in column order (EProfilesData 2 to 11).
extern const char *const ProfileTextFields[10];

bool readId(const Json::Value &value, int &id);
bool readId(const Json::Value &object, const char *key, int &id);
// The id of the key, or def when it has none.
int idOf(const Json::Value &object, const char *key, int def = 0);

// The array under key, or an empty array when the member is missing or of another type.
Json::Value arrayOf(const Json::Value &object, const char *key);

// True when the member is missing or null.
bool isAbsent(const Json::Value &object, const char *key);

// ASCII-only lower-casing, byte by byte (other bytes stay as they are).
std::string asciiLower(std::string text);

} // namespace RecipientData
