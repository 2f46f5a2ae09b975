#pragma once

#include "R2AFileList.h"

// The fill variants of a run's file list, one per kind of input. They read the owner's run
// parameters.

// Upload mode 1: a local folder walked recursively.
class R2AFileListFromFolder : public R2AFileList
{
public:
    using R2AFileList::R2AFileList;
    void FillList(const wxString &text, const wxString &relPath) override;
    bool HandleFolder(const wxString &name, const wxString &relPath);

protected:
    bool IsArchive(const FileItem &item) const;
};

// Upload mode 3: TAB-separated files and folders.
class R2AFileListFromMixedSource : public R2AFileListFromFolder
{
public:
    using R2AFileListFromFolder::R2AFileListFromFolder;
    void FillList(const wxString &text, const wxString &relPath) override;
};

// Upload mode 4: one text buffer.
class R2AFileListForBuffer : public R2AFileListFromFolder
{
public:
    using R2AFileListFromFolder::R2AFileListFromFolder;
    void FillList(const wxString &text, const wxString &relPath) override;
};

// Upload and download mode 2: one file.
class R2AFileListForFile : public R2AFileList
{
public:
    using R2AFileList::R2AFileList;
    void FillList(const wxString &text, const wxString &relPath) override;
};

// Upload and download mode 5: a JSON list {"files": [...]}.
class R2AFileListForJson : public R2AFileList
{
public:
    using R2AFileList::R2AFileList;
    void FillList(const wxString &text, const wxString &relPath) override;
};

// Download mode 1: one page of a folder-download answer.
class R2AFileListForDownload : public R2AFileList
{
public:
    using R2AFileList::R2AFileList;
    void FillList(const wxString &text, const wxString &relPath) override;
};
