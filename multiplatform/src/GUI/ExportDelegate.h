#pragma once

#include "ui_ExportDialog.h"

#include <QDialog>
#include <QString>
#include <string>

class DispatcherManager;

// The dialog side of the exports: the folder choice at the start of every export (folder
// dialog, overwrite question, then the pending action continued or finished) and the success
// notice after a web export, which names the export folder and offers to open it.
class ExportDelegate : public QDialog
{
    Q_OBJECT

public:
    static const int kMessageBoxWidth = 350;

    ExportDelegate(DispatcherManager *dispatcher, QWidget *parent = nullptr);

    // The folder choice; the outcome travels as messages (11111 or 11112, then 20122).
    void showExportDialog();
    // The success notice for folder (UTF-8), modal; returns when it closes.
    void showSuccessExport(const std::string &folder);

    Ui_ExportDialog &form() { return m_ui; }
    QString exportFolder() const { return m_exportFolder; }

public slots:
    void ok();
    void help();
    void openExportFolder();

protected:
    // The dialog keeps its place: the base would re-centre it on every show.
    void showEvent(QShowEvent *event) override;

private:
    std::string route(int type, const std::string &request = std::string());
    // The folder the person picked, "" when the dialog was cancelled.
    QString chooseFolder(const QString &start);
    bool confirmOverwrite();

    Ui_ExportDialog m_ui;
    DispatcherManager *m_dispatcher;
    QString m_exportFolder;
};
