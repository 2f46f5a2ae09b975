/*
 * Leads the user through choosing an export folder and later shows where the export went.
 * showExportDialog works without showing this dialog: it asks for a folder, confirms an overwrite,
 * and then either continues or finishes the project action by message. showSuccessExport is the
 * part that runs the dialog itself, and it keeps the full path in m_exportFolder for the open
 * button.
 */
#include "ExportDelegate.h"

#include "AppController.h"
#include "CustomMessageBox.h"
#include "DispatcherManager.h"
#include "ExportController.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "PreferencesController.h"

#include <QFileDialog>
#include <QFontMetrics>

ExportDelegate::ExportDelegate(DispatcherManager *dispatcher, QWidget *parent)
    : QDialog(parent)
    , m_dispatcher(dispatcher)
{
    // Before the form exists: changing the flags of a built form re-styles all of it.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui.setupUi(this);
    m_ui.okButton->setFocus(Qt::OtherFocusReason);
    connect(m_ui.okButton, &QPushButton::clicked, this, &ExportDelegate::ok);
    connect(m_ui.helpPushButton, &QPushButton::clicked, this, &ExportDelegate::help);
    connect(m_ui.openPushButton, &QPushButton::clicked, this, &ExportDelegate::openExportFolder);
}

// The dispatcher gets a copy of the request, and that same string is read back as the answer.
// Without a dispatcher the request comes back unchanged.
std::string ExportDelegate::route(int type, const std::string &request)
{
    std::string text = request;
    if (m_dispatcher)
        m_dispatcher->RouteMessage(type, text);
    return text;
}

void ExportDelegate::showEvent(QShowEvent *) { }

// Parented to the dialog's parent, because this dialog is not on screen at that point. Cancelling
// gives an empty string, which showExportDialog takes as giving up.
QString ExportDelegate::chooseFolder(const QString &start)
{
    return QFileDialog::getExistingDirectory(parentWidget(), "Select Export Folder", start,
                                             QFileDialog::ShowDirsOnly
                                                     | QFileDialog::DontUseNativeDialog);
}

bool ExportDelegate::confirmOverwrite()
{
    CustomMessageBox box(parentWidget());
    box.setIcon(QMessageBox::Warning);
    box.setText("Any changes made to a previous export will be lost.");
    box.setInformativeText("Do you want to overwrite existing files?");
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setCustomWidth(kMessageBoxWidth);
    // Escape counts as Cancel here, so only a clear OK lets the export overwrite files.
    return box.exec() == QMessageBox::Ok;
}

void ExportDelegate::showExportDialog()
{
    const std::string start =
            JsonHelper::pathOf(route(PreferencesController::GetLastExportPathMessage));
    const QString chosen = chooseFolder(QString::fromUtf8(start.c_str()));
    if (chosen.isEmpty()) {
        // Giving up still has to be reported: both early exits send the finish message in place of
        // the continue message.
        route(AppController::DoFinishProjectActionMessage);
        return;
    }
    const std::string request = JsonHelper::pathText(chosen.toUtf8().toStdString());
    const bool exists = JsonHelper::getBool(
            JsonHelper::readObject(route(ExportController::CheckExportExistsMessage, request)),
            "exists");
    if (exists && !confirmOverwrite()) {
        route(AppController::DoFinishProjectActionMessage);
        return;
    }
    // The export runs inside this call; the folder is stored only after it.
    const std::string continued = route(AppController::DoContinueProjectActionMessage, request);
    // Stores the text handed back by the continue call, not the request built from the chosen
    // folder.
    route(PreferencesController::SetLastExportPathMessage, continued);
}

void ExportDelegate::showSuccessExport(const std::string &folder)
{
    QLabel *label = m_ui.folderLabel;
    label->updateGeometry();
    label->setToolTip(QString());
    m_exportFolder = QString::fromUtf8(folder.c_str());
    // The label's width once laid out (at least its minimum before the first show).
    layout()->activate();
    const int width = qMax(label->width(), label->minimumWidth());
    const QFontMetrics metrics(label->font());
    label->setText(metrics.elidedText(m_exportFolder, Qt::ElideRight, width));
    // With a label 300 pixels wide, a path of 420 is shortened and gets the tooltip; one of 250 is
    // shown whole, and the tooltip cleared above stays empty.
    if (metrics.horizontalAdvance(m_exportFolder) > width)
        label->setToolTip(m_exportFolder);
    exec();
}

void ExportDelegate::ok()
{
    close();
}

void ExportDelegate::help()
{
    route(ExportController::ExportShowHelpDialogMessage);
}

void ExportDelegate::openExportFolder()
{
    // Uses the stored path, since the label may hold only a shortened one.
    route(FileSystemController::OpenFileMessage,
          JsonHelper::pathText(m_exportFolder.toUtf8().toStdString()));
}
