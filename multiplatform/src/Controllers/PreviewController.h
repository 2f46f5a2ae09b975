#pragma once

#include "MessageReceiver.h"

#include <QPixmap>
#include <QString>
#include <string>
#include <vector>

class MainWindowDelegate;

// Preview in a browser: the platform subclass finds the installed browsers once (15100);
// 15101 writes the project as web pages into the work folder's "preview" folder and opens
// the current page's file with the chosen browser or the desktop's default handler.
// Only a browser found by 15100 can be named: the title is looked up in that list.
class PreviewController : public MessageReceiver
{
public:
    // Message types, one per handler (the controller code follows from the type).
    enum MessageType {
        InitBrowsersInfoMessage = 15100,
        RunPreviewInBrowserMessage = 15101,
    };

    PreviewController(MainWindowDelegate *window, DispatcherManager *dispatcher);
    virtual ~PreviewController();

    virtual std::string InitBrowsersInfo(const std::string &request) = 0;
    virtual std::string RunPreviewInBrowser(const std::string &request);

    // The offered browsers as JSON text: display name -> application.
    const std::string &browsers() const { return m_browsers; }

protected:
    struct BrowserEntry
    {
        QString name;
        QPixmap icon;
    };

    // Records name -> application; a name found again keeps the later application.
    void setBrowser(const QString &name, const std::string &application);
    // Hands the entries to the main window, the last found first.
    void offerBrowsers(const std::vector<BrowserEntry> &entries);
    // One menu entry in the main window (its addBrowser slot).
    virtual void addBrowser(const QString &name, const QPixmap &icon);

    MainWindowDelegate *m_window;
    std::string m_browsers;

private:
    // The file of the current page inside the preview folder; empty when the page's name
    // cannot be a file name there.
    std::string currentPageFile(const std::string &previewFolder);
};
