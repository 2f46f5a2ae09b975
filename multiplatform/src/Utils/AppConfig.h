#pragma once

#include <map>
#include <string>

// The read-only settings file that ships in the resources folder (postwright.conf, INI
// format). It is read once; its values are handed to the components that need them.
// Some values are keys: they are never written to a log.
class AppConfig
{
public:
    // The resources folder's postwright.conf, read on first use.
    static const AppConfig &instance();
    // <executable folder>/../share/postwright/postwright.conf
    static std::string defaultPath();

    explicit AppConfig(const std::string &path);

    // False when the file could not be read.
    bool isLoaded() const { return m_loaded; }

    // A value by its key: "help.support_url" for top-level entries, "Group/name" for entries
    // of a [Group]. def when absent.
    std::string value(const std::string &key, const std::string &def = std::string()) const;
    // Every entry of [group], by name.
    std::map<std::string, std::string> group(const std::string &group) const;

    // The six editor-script keys, by script name ([EditorScripts]).
    std::map<std::string, std::string> editorScriptKeys() const;
    // [SettingsLibrary] GlobalSettingsKey.
    std::string globalSettingsKey() const;
    std::string supportUrl() const;
    std::string quickStartUrl() const;
    std::string shareSiteUrl() const;

private:
    std::map<std::string, std::string> m_values;
    bool m_loaded = false;
};
