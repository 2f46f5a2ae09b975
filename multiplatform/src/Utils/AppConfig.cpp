/*
 * Loads an INI file into a sorted map of text values and answers each look-up from that map. The
 * constructor flattens groups into "Group/name" keys, value() finds one exact key and group()
 * walks a sorted range; the named getters wrap these two. Nothing changes the map after
 * construction.
 */
#include "AppConfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <climits>
#include <unistd.h>

namespace {

// The executable's folder, also before (or without) a QCoreApplication.
std::string executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath().toStdString();
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so n alone bounds the text.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return ".";
    return QFileInfo(QString::fromUtf8(buffer, static_cast<int>(n))).absolutePath().toStdString();
}

} // namespace

const AppConfig &AppConfig::instance()
{
    // Built on the first call; concurrent first callers wait for it and then share the one object.
    static const AppConfig config(defaultPath());
    return config;
}

std::string AppConfig::defaultPath()
{
    return executableFolder() + "/../share/postwright/postwright.conf";
}

AppConfig::AppConfig(const std::string &path)
{
    // Leaving early keeps the map empty and isLoaded() false, so look-ups still work and give
    // their defaults.
    if (!QFileInfo(QString::fromStdString(path)).isReadable())
        return;
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return;
    for (const QString &key : settings.allKeys()) {
        const QVariant v = settings.value(key);
        // An unquoted value with a comma reads as a list; keep it as the text it was.
        const QString text =
                v.type() == QVariant::StringList ? v.toStringList().join(", ") : v.toString();
        m_values[key.toStdString()] = text.toStdString();
    }
    m_loaded = true;
}

std::string AppConfig::value(const std::string &key, const std::string &def) const
{
    auto found = m_values.find(key);
    return found == m_values.end() ? def : found->second;
}

std::map<std::string, std::string> AppConfig::group(const std::string &group) const
{
    std::map<std::string, std::string> out;
    // The slash stops "Help" from matching "HelpDesk/x". Keys with one prefix lie together in the
    // map, so the scan ends at the first other key; "EditorScripts/a" comes out as "a".
    const std::string prefix = group + "/";
    for (auto it = m_values.lower_bound(prefix);
         it != m_values.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        out[it->first.substr(prefix.size())] = it->second;
    return out;
}

std::map<std::string, std::string> AppConfig::editorScriptKeys() const
{
    return group("EditorScripts");
}

std::string AppConfig::globalSettingsKey() const
{
    return value("SettingsLibrary/GlobalSettingsKey");
}

std::string AppConfig::supportUrl() const
{
    return value("help.support_url");
}

std::string AppConfig::quickStartUrl() const
{
    return value("help.quick_start_url");
}

std::string AppConfig::shareSiteUrl() const
{
    return value("share.site_url");
}
