/*
 * Reads and writes one JSON data file by asking the file-system controller through the dispatcher;
 * nothing is opened here directly. Each load or save resolves the path again from the path id, and
 * no content is kept between calls. load tells a missing file from a damaged one and sets a copy
 * of the damaged one aside before it returns. save reports failure by its result as well as in the
 * log.
 */
#include "RecipientsDataFile.h"

#include "DispatcherManager.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "LoggerController.h"
#include "MessageCodes.h"

#include <QDateTime>
#include <QDir>

RecipientsDataFile::RecipientsDataFile(DispatcherManager *dispatcher, int pathId,
                                       const std::string &name)
    : m_dispatcher(dispatcher)
    , m_pathId(pathId)
    , m_name(name)
{ }

std::string RecipientsDataFile::path()
{
    Json::Value request(Json::objectValue);
    request["path_id"] = m_pathId;
    const std::string answer = m_dispatcher->Ask(FileSystemController::PathToMessage,
                                                 JsonHelper::WriteJsonToString(request));
    const std::string path = JsonHelper::pathOf(answer);
    // "<data>/../Postwright/..." read plainly in logs and in the kept copy's name.
    return path.empty() ? path : QDir::cleanPath(QString::fromStdString(path)).toStdString();
}

RecipientsDataFile::Loaded RecipientsDataFile::load(Json::Value &document)
{
    // Cleared first, so that each early return leaves the caller with a null value and nothing
    // from an earlier load.
    document = Json::Value();
    const std::string file = path();
    if (file.empty())
        return Loaded::Missing;
    const Json::Value answer = JsonHelper::readObject(m_dispatcher->Ask(
            FileSystemController::GetFileContentsMessage, JsonHelper::pathText(file)));
    const std::string content = JsonHelper::getString(answer, "content");
    // Empty text alone says nothing about the file, so the read flag and then a separate existence
    // question decide between Missing and Damaged.
    if (content.empty()) {
        // A file that exists but could not be read, or whose bytes are not UTF-8, is not an
        // empty one.
        if (JsonHelper::getBool(answer, "sucess") || !exists(file))
            return Loaded::Missing;
        keepAside(file);
        return Loaded::Damaged;
    }

    Json::Value parsed;
    // Only one whole document is the file: text after it would be lost at the next save.
    const bool complete = JsonHelper::ParseDocument(content, parsed);
    if (complete && parsed.isObject()) {
        document = parsed;
        return Loaded::Read;
    }
    // The copy is made before the caller hears of the damage: its next save replaces the file, and
    // what could not be parsed would be gone.
    keepAside(file);
    if (parsed.isObject())
        document = parsed;
    return Loaded::Damaged;
}

bool RecipientsDataFile::exists(const std::string &file)
{
    const Json::Value answer = JsonHelper::readObject(
            m_dispatcher->Ask(FileSystemController::FileExistsMessage, JsonHelper::pathText(file)));
    return JsonHelper::getBool(answer, "exists");
}

void RecipientsDataFile::keepAside(const std::string &file)
{
    const std::string stamp =
            QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss").toStdString();
    const std::string copy = file + ".unreadable-" + stamp;
    Json::Value request(Json::objectValue);
    request["source"] = file;
    request["target"] = copy;
    const Json::Value answer = JsonHelper::readObject(m_dispatcher->Ask(
            FileSystemController::CopyFileMessage, JsonHelper::WriteJsonToString(request)));
    if (JsonHelper::getBool(answer, "success"))
        logError("Unreadable " + m_name + " kept as " + copy);
    else
        logError("Unreadable " + m_name + " could not be kept as " + copy);
}

bool RecipientsDataFile::save(const Json::Value &document)
{
    // A path that cannot be resolved skips the write and ends in the same log line and false
    // result as a write that failed.
    const std::string file = path();
    bool written = false;
    if (!file.empty()) {
        Json::Value request(Json::objectValue);
        request["path"] = file;
        request["content"] = JsonHelper::WriteJsonToString(document);
        const Json::Value answer = JsonHelper::readObject(
                m_dispatcher->Ask(FileSystemController::SetFileContentsMessage,
                                  JsonHelper::WriteJsonToString(request)));
        written = JsonHelper::getBool(answer, "success");
    }
    if (!written)
        logError("Couldn't save " + m_name);
    return written;
}

void RecipientsDataFile::logError(const std::string &text)
{
    m_dispatcher->Ask(LoggerController::LogErrorMessagesMessage, JsonHelper::messageText(text));
}
