/*
 * Finds, reads and launches XDG desktop entries, and reads the mimeapps.list files. To open a
 * file, an id is resolved to an entry file, its Exec value is split into words, the field codes
 * are expanded and the resulting list is started as a detached process. Entries and mimeapps.list
 * files share one group parser, readGroup. Nothing is cached: each call reads the environment and
 * files anew, and failures come back as empty results or false.
 */
#include "LinuxUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace {

// Undoes the escapes of the Desktop Entry "string" value type.
QString unescapeValue(const QString &value)
{
    // One pass from left to right, so an escaped backslash followed by n gives a backslash and an
    // n, not a line break.
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != '\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        // An unknown pair keeps its backslash. Exec relies on this: its \" and \$ must reach
        // splitExec intact.
        const QChar next = value.at(++i);
        if (next == 's')
            out += ' ';
        else if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == 'r')
            out += '\r';
        else if (next == '\\')
            out += '\\';
        else
            out += QString('\\') + next;
    }
    return out;
}

// Splits an Exec value into words: blanks separate them, double quotes group them and inside
// quotes a backslash escapes ", `, $ and \. Nothing here has a meaning beyond that.
bool splitExec(const QString &exec, QStringList *words)
{
    // inWord is kept apart from current so that an empty pair of quotes still makes a word. Quotes
    // may also start inside a word: a"b c"d becomes the single word ab cd.
    QString current;
    bool inWord = false;
    bool inQuotes = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == '\\' && i + 1 < exec.size()
                && QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                current += exec.at(++i);
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words->append(current);
            current.clear();
            inWord = false;
        } else if (c == '"') {
            inQuotes = true;
            inWord = true;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inQuotes)
        return false;
    // The last word has no blank after it to close it.
    if (inWord)
        words->append(current);
    return true;
}

// Expands the field codes of one word. Returns false when the word held only codes that
// expand to nothing, so that it is left out.
bool expandFieldCodes(const QString &word, const QString &path, QString *out, bool *namedFile)
{
    // The caller must pass an empty out, as text is appended to it. "--file=%f" becomes
    // "--file=/tmp/a.html", "%i" alone is dropped, and an empty quoted word is kept because it
    // held no code.
    bool hadCode = false;
    for (int i = 0; i < word.size(); ++i) {
        const QChar c = word.at(i);
        if (c != '%' || i + 1 >= word.size()) {
            *out += c;
            continue;
        }
        const QChar code = word.at(++i);
        if (code == '%') {
            *out += '%';
            continue;
        }
        // Codes other than the four below add nothing. namedFile is only ever set, so it adds up
        // over all words of an Exec value.
        hadCode = true;
        if (code == 'f' || code == 'F') {
            *out += path;
            *namedFile = true;
        } else if (code == 'u' || code == 'U') {
            *out += QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
            *namedFile = true;
        }
    }
    return !(hadCode && out->isEmpty());
}

// Only lower-case "true" counts; an absent key reads as false.
bool isTrue(const QString &value)
{
    return value.trimmed() == QLatin1String("true");
}

} // namespace

QStringList LinuxUtils::applicationFolders()
{
    QStringList folders;
    QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + "/.local/share";
    // cleanPath drops doubled and trailing slashes, which the prefix test in desktopEntryFile and
    // the duplicate removal depend on.
    folders << QDir::cleanPath(dataHome + "/applications");
    QString dataDirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dataDirs.split(':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders << QDir::cleanPath(dir + "/applications");
    }
    // The first of equal folders stays, so the order of precedence is kept.
    folders.removeDuplicates();
    return folders;
}

QString LinuxUtils::desktopEntryFile(const QString &desktopFileId)
{
    if (!desktopFileId.endsWith(QLatin1String(".desktop")))
        return QString();
    const QStringList folders = applicationFolders();
    // Cleaning resolves ".." before the test, so /usr/share/applications/../x.desktop does not
    // pass as lying in the folder. The slash added to the folder keeps out
    // /usr/share/applications-old.
    if (QDir::isAbsolutePath(desktopFileId)) {
        // A path is taken only when it lies in one of the applications folders.
        const QString clean = QDir::cleanPath(desktopFileId);
        for (const QString &folder : folders) {
            if (clean.startsWith(folder + "/") && QFileInfo(clean).isFile())
                return clean;
        }
        return QString();
    }
    // An id is a bare file name; one with a slash would lead out of the folder it is looked up in.
    if (desktopFileId.contains('/') || desktopFileId.startsWith('.'))
        return QString();
    // The first match wins, so a user's own entry hides the system's entry of the same name.
    for (const QString &folder : folders) {
        const QString candidate = folder + "/" + desktopFileId;
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

QMap<QString, QString> LinuxUtils::readDesktopEntry(const QString &file)
{
    return readGroup(file, QStringLiteral("Desktop Entry"));
}

QMap<QString, QString> LinuxUtils::readGroup(const QString &file, const QString &group)
{
    const QString header = "[" + group + "]";
    QMap<QString, QString> entry;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    QTextStream stream(&in);
    stream.setCodec("UTF-8");
    bool inGroup = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Any other header ends the group. If the same header comes again, its keys are added
            // to those already read.
            inGroup = line == header;
            continue;
        }
        const int equals = line.indexOf('=');
        // Skips lines without an equals sign or with nothing before it.
        if (!inGroup || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first value of a repeated key stays.
        if (key.contains('[') || entry.contains(key))
            continue;
        // Only the first equals sign splits, so "Exec=app --x=%f" keeps "app --x=%f" whole.
        // Trimming comes before unescaping, so blanks written as \s at either end survive.
        entry.insert(key, unescapeValue(line.mid(equals + 1).trimmed()));
    }
    return entry;
}

QStringList LinuxUtils::mimeAppsFiles()
{
    QStringList files;
    QString configHome = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (configHome.isEmpty())
        configHome = QDir::homePath() + "/.config";
    files << QDir::cleanPath(configHome + "/mimeapps.list");
    QString configDirs = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_DIRS"));
    if (configDirs.isEmpty())
        configDirs = QStringLiteral("/etc/xdg");
    for (const QString &dir : configDirs.split(':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            files << QDir::cleanPath(dir + "/mimeapps.list");
    }
    // The applications folders come last. Files are listed whether or not they exist; readGroup
    // returns an empty map for one it cannot open.
    for (const QString &folder : applicationFolders())
        files << folder + "/mimeapps.list";
    files.removeDuplicates();
    return files;
}

QStringList LinuxUtils::addedAssociations(const QString &mimeType)
{
    QStringList ids;
    // With "a.desktop;b.desktop;" in the first file and "b.desktop;c.desktop;" in the next, the
    // result is a, b, c.
    for (const QString &file : mimeAppsFiles()) {
        const QString value = readGroup(file, QStringLiteral("Added Associations")).value(mimeType);
        for (const QString &id : value.split(';', Qt::SkipEmptyParts)) {
            const QString trimmed = id.trimmed();
            if (!trimmed.isEmpty() && !ids.contains(trimmed))
                ids << trimmed;
        }
    }
    return ids;
}

bool LinuxUtils::isBrowserEntry(const QMap<QString, QString> &entry)
{
    if (entry.value("Type") != QLatin1String("Application") || isTrue(entry.value("Hidden"))
        || isTrue(entry.value("NoDisplay")) || entry.value("Exec").trimmed().isEmpty())
        return false;
    // Compares whole list items, so a longer type that merely contains "text/html" does not count.
    const QStringList types = entry.value("MimeType").split(';', Qt::SkipEmptyParts);
    if (!types.contains("x-scheme-handler/https") || !types.contains("text/html"))
        return false;
    const QString tryExec = entry.value("TryExec").trimmed();
    if (tryExec.isEmpty())
        return true;
    if (QDir::isAbsolutePath(tryExec))
        return QFileInfo(tryExec).isExecutable();
    // A bare program name is searched for in PATH.
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
}

QStringList LinuxUtils::execArguments(const QString &exec, const QString &path)
{
    QStringList words;
    if (!splitExec(exec, &words))
        return QStringList();
    QStringList arguments;
    bool namedFile = false;
    for (const QString &word : words) {
        // Starts empty for each word, as expandFieldCodes appends to it.
        QString expanded;
        if (expandFieldCodes(word, path, &expanded, &namedFile))
            arguments << expanded;
        // The program itself never comes from the file name.
        if (arguments.size() <= 1 && namedFile)
            return QStringList();
    }
    // Also refuses an Exec value whose first word is an empty pair of quotes.
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return QStringList();
    // "app --new" becomes app, --new, path, while "app %U" already holds the file's URL and gets
    // nothing more.
    if (!namedFile)
        arguments << path;
    return arguments;
}

bool LinuxUtils::openFileWithApplication(const QString &desktopFileId, const QString &path)
{
    const QString file = desktopEntryFile(desktopFileId);
    if (file.isEmpty())
        return false;
    // An entry without Exec gives an empty value, hence no arguments, and ends in the check below;
    // takeFirst needs a list that is not empty.
    QStringList arguments = execArguments(readDesktopEntry(file).value("Exec"), path);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    // The started program outlives this one; the result tells only whether it started, not whether
    // it opened the file.
    return QProcess::startDetached(program, arguments);
}
