#include "R2AFileListVariants.h"

#include "JsonHelper.h"
#include "PathUtils.h"
#include "R2AJsonParser.h"
#include "Rudi2Vez.h"

#include <set>
#include <sys/stat.h>
#include <wx/dir.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

namespace {
const SSyncData &Params(Rudi2Vez *owner)
{
    static const SSyncData none;
    return owner ? owner->SyncParams() : none;
}

void AppendDirs(wxFileName &name, const wxString &path)
{
    wxStringTokenizer parts(path, "/", wxTOKEN_STRTOK);
    while (parts.HasMoreTokens())
        name.AppendDir(parts.GetNextToken());
}

// Names from the service or a JSON list become local paths: only safe relative names pass.
bool CheckName(Rudi2Vez *owner, const std::string &name)
{
    if (PathUtils::isSafeRelativeName(name))
        return true;
    wxLogWarning("Refused the unsafe entry name \"%s\" of a file list.", wxString::FromUTF8(name));
    if (owner)
        owner->CallOutput(R2A_OUT_ERROR, 0,
                          wxString::Format(_("Refused the unsafe entry name \"%s\"."),
                                           wxString::FromUTF8(name)));
    return false;
}

// The entries of a JSON list: "files" of the object, else of its "response".
bool EntriesOf(const wxString &text, Json::Value *files)
{
    R2AJsonParser parser;
    if (!text.StartsWith("{") || !parser.Parse(text))
        return false;
    Json::Value root = parser.GetRoot();
    if (JsonHelper::has(root, "files"))
        *files = root["files"];
    else if (JsonHelper::has(JsonHelper::getObject(root, "response"), "files"))
        *files = root["response"]["files"];
    else
        return false;
    return files->isArray() || files->isObject();
}

wxString Trimmed(const wxString &text)
{
    wxString out = text;
    return out.Trim(true).Trim(false);
}
} // namespace

// ---- folder walk ----

bool R2AFileListFromFolder::IsArchive(const FileItem &item) const
{
    wxString ext = Trimmed(Params(m_owner).archiveExtension).Lower();
    return !ext.empty() && item.GetExt(true) == ext;
}

void R2AFileListFromFolder::FillList(const wxString &, const wxString &)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_byteTotal = 0;
    const SSyncData &run = Params(m_owner);
    // The list text may hold several components: the walk starts at the joined folder.
    wxString folder = run.sourcePath + run.listText;
    if (wxDir::Exists(folder))
        HandleFolder(wxString(), wxString());
    CalculateCummulative();
}

bool R2AFileListFromFolder::HandleFolder(const wxString &name, const wxString &relPath)
{
    const SSyncData &run = Params(m_owner);
    wxString sourceText = run.sourcePath;
    if (m_owner && run.mode == 1)
        sourceText += run.listText;
    wxFileName folder = wxFileName::DirName(sourceText);
    wxString relative;
    if (!name.empty()) {
        folder.AppendDir(name);
        relative = name;
    }
    AppendDirs(folder, relPath);
    if (!relPath.empty())
        relative = relative.empty() ? relPath : relative + "/" + relPath;
    relative.Replace("//", "/");
    wxDir dir(folder.GetFullPath());
    if (!dir.IsOpened())
        return false;
    bool listed = false;
    wxString entry;
    bool more = dir.GetFirst(&entry, wxEmptyString, wxDIR_FILES | wxDIR_DIRS);
    while (more) {
        listed = true;
        wxFileName path = folder;
        wxString full = folder.GetPath() + "/" + entry;
        struct stat info;
        bool linked = ::lstat(full.utf8_str(), &info) == 0 && S_ISLNK(info.st_mode);
        if (linked && wxDirExists(full)) {
            // A link to a folder is not walked: it could lead back into the tree.
            more = dir.GetNext(&entry);
            continue;
        }
        if (wxDirExists(full)) {
            path.AppendDir(entry);
            FileItem *item = new FileItem(UniqueId(), path, R2A_FOLDER, std::string());
            item->SetRelPath(relative, wxString());
            AddFileItem(item);
            wxString next = relPath.empty() ? entry : "/" + relPath + "/" + entry;
            if (next.StartsWith("//"))
                next = next.Mid(1);
            HandleFolder(name, next);
        } else {
            path.SetFullName(entry);
            FileItem *item = new FileItem(UniqueId(), path, R2A_FILE, std::string());
            item->SetRelPath(relative, wxString());
            if (IsArchive(*item))
                item->flags |= R2A_ITEM_ARCHIVE;
            AddFileItem(item);
            m_byteTotal += item->GetSize();
        }
        more = dir.GetNext(&entry);
    }
    return listed;
}

// ---- TAB list ----

void R2AFileListFromMixedSource::FillList(const wxString &, const wxString &)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_byteTotal = 0;
    SSyncData *run = m_owner ? &m_owner->SyncParams() : nullptr;
    if (!run)
        return;
    std::set<wxString> seen;
    wxStringTokenizer entries(run->listText, "\t", wxTOKEN_STRTOK);
    while (entries.HasMoreTokens()) {
        wxString entry = entries.GetNextToken();
        wxString full = run->fullPath ? entry : run->sourcePath + entry;
        if (wxDirExists(full)) {
            wxFileName folder = wxFileName::DirName(full);
            FileItem *item = new FileItem(UniqueId(), folder, R2A_FOLDER, std::string());
            item->SetRelPath(wxString(), wxString());
            AddFileItem(item);
            wxString component = entry;
            if (run->fullPath) {
                component = item->GetFullName();
                wxFileName parent = folder;
                parent.RemoveLastDir();
                run->sourcePath = parent.GetPathWithSep();
            }
            HandleFolder(component, wxString());
            continue;
        }
        FileItem *item = new FileItem(UniqueId(), wxFileName(full), R2A_FILE, std::string());
        wxString fullName = item->GetFullName();
        if (seen.count(fullName)) {
            if (!(run->flags & R2A_SYNC_COPIES)) {
                delete item;
                continue;
            }
            item->duplicateMark = "new name";
        } else {
            seen.insert(fullName);
        }
        if (IsArchive(*item))
            item->flags |= R2A_ITEM_ARCHIVE;
        item->SetRelPath(wxString(), wxString());
        AddFileItem(item);
        m_byteTotal += item->GetSize();
    }
    CalculateCummulative();
}

// ---- buffer ----

void R2AFileListForBuffer::FillList(const wxString &, const wxString &)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    SSyncData *run = m_owner ? &m_owner->SyncParams() : nullptr;
    if (!run)
        return;
    wxFileName target(run->targetPath, wxPATH_UNIX);
    run->targetPath = target.GetPath(wxPATH_GET_VOLUME, wxPATH_UNIX);
    FileItem *item =
            new FileItem(UniqueId(), wxFileName(target.GetFullName()), R2A_BUFFER, std::string());
    item->bufferText = run->listText;
    item->SetRelPath(wxString(), wxString());
    if (IsArchive(*item))
        item->flags |= R2A_ITEM_ARCHIVE;
    AddFileItem(item);
    m_byteTotal = item->GetSize();
    CalculateCummulative();
}

// ---- one file ----

void R2AFileListForFile::FillList(const wxString &, const wxString &)
{
    const SSyncData &run = Params(m_owner);
    wxFileName name = wxFileName::DirName(run.sourcePath);
    name.SetFullName(run.listText);
    EFileType kind = run.targetPath.empty() ? R2A_BUFFER : R2A_FILE;
    FileItem *item = new FileItem(0, name, kind, "0666");
    item->SetRelPath(wxString(), wxString());
    AddFileItem(item);
}

// ---- JSON list ----

void R2AFileListForJson::FillList(const wxString &text, const wxString &relPath)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const SSyncData &run = Params(m_owner);
    Json::Value files;
    if (!EntriesOf(text.empty() ? run.listText : text, &files))
        return;
    bool download = (run.flags & R2A_SYNC_DOWNLOAD) != 0;
    for (const Json::Value &entry : files) {
        if (!entry.isObject())
            continue;
        std::string name = JsonHelper::getString(entry, "name");
        std::string type = JsonHelper::getString(entry, "type");
        wxString wname = wxString::FromUTF8(name);
        wxFileName path = wxFileName::DirName(run.sourcePath, wxPATH_UNIX);
        AppendDirs(path, relPath);
        wxString relFolder;
        EFileType kind;
        if (type == "file" || type == "buffer" || type == "dir") {
            if (!CheckName(m_owner, name))
                continue;
            wxString folderPart = wname.BeforeLast('/');
            wxString last = wname.AfterLast('/');
            if (type == "dir") {
                AppendDirs(path, wname);
                relFolder = folderPart;
                kind = R2A_FOLDER;
            } else {
                AppendDirs(path, folderPart);
                path.SetFullName(last);
                relFolder = folderPart;
                kind = type == "file" ? R2A_FILE : R2A_BUFFER;
            }
        } else {
            path = wxFileName(wname, wxPATH_UNIX);
            kind = R2A_RESOURCE;
        }
        bool writable = JsonHelper::getInt(entry, "writable", 0) == 1
                || JsonHelper::getBool(entry, "writable", false);
        unsigned long id = UniqueId();
        std::string perms = writable ? "0666" : "";
        FileItem *item = download ? new FileItemDL(id, path, kind, perms)
                                  : new FileItem(id, path, kind, perms);
        if (JsonHelper::has(entry, "size") && entry["size"].isNumeric()) {
            item->storedSize = JsonHelper::getInt64(entry, "size");
            m_byteTotal += (uint64_t)item->storedSize;
        } else if (kind != R2A_FOLDER) {
            m_byteTotal += item->GetSize();
        }
        item->SetRelPath(relFolder, relPath);
        if (kind != R2A_FOLDER) {
            wxString ext = Trimmed(run.archiveExtension).Lower();
            if (!ext.empty() && item->GetExt(true) == ext)
                item->flags |= R2A_ITEM_ARCHIVE;
        }
        if (JsonHelper::getString(entry, "mode") == "binary")
            item->flags |= R2A_ITEM_BINARY;
        AddFileItem(item);
    }
    CalculateCummulative();
}

// ---- folder-download page ----

void R2AFileListForDownload::FillList(const wxString &text, const wxString &)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const SSyncData &run = Params(m_owner);
    Json::Value files;
    m_byteTotal = 0;
    if (!EntriesOf(text, &files))
        return;
    int processed = 0;
    for (const Json::Value &entry : files) {
        ++processed;
        if (!entry.isObject())
            continue;
        std::string name = JsonHelper::getString(entry, "name");
        std::string type = JsonHelper::getString(entry, "type");
        if ((type != "file" && type != "dir") || !CheckName(m_owner, name))
            continue;
        wxString wname = wxString::FromUTF8(name);
        wxFileName path = wxFileName::DirName(run.targetPath);
        wxString relFolder = wname.Contains("/") ? wname.BeforeLast('/') : wxString();
        AppendDirs(path, relFolder);
        wxString last = wname.AfterLast('/');
        EFileType kind;
        if (type == "file") {
            path.SetFullName(last);
            wxLogDebug("adding: %s", last);
            kind = R2A_FILE;
        } else {
            path.SetFullName(wxString());
            path.AppendDir(last);
            kind = R2A_FOLDER;
        }
        FileItemDL *item = new FileItemDL(UniqueId(), path, kind, std::string());
        item->SetRelPath(relFolder, wxString());
        item->storedSize = JsonHelper::getInt64(entry, "size", 0);
        long long mtime = JsonHelper::getInt64(entry, "mtime", 0);
        if (mtime != -1)
            item->remoteTime = wxDateTime((time_t)mtime);
        item->permissions = JsonHelper::getString(entry, "permissions");
        if (JsonHelper::hasString(entry, "hash"))
            item->remoteDigest = JsonHelper::getString(entry, "hash");
        AddFileItem(item);
        m_byteTotal += (uint64_t)item->storedSize;
        if (processed % 50 == 0)
            wxLogDebug("Processed %d entries", processed);
    }
    CalculateCummulative();
}
