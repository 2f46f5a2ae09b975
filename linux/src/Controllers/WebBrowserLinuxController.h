#pragma once

#include "WebBrowserController.h"

#include <QPointer>

class QWidget;
class WebBrowserLinuxDelegate;

// The editor bridge of the Linux program: drives the QtWebKit view of the main window's
// editor area. Attach it under 14000.
class WebBrowserLinuxController : public WebBrowserController
{
public:
    // Creates the view as a child of parentForView (the main window's editor area); the
    // caller puts view() into its layout. The script keys come from postwright.conf
    // (AppConfig) unless SetScriptKeys hands others.
    WebBrowserLinuxController(DispatcherManager *dispatcher, QWidget *parentForView);
    // Drives a view made by the caller (not owned).
    WebBrowserLinuxController(WebBrowserLinuxDelegate *view, DispatcherManager *dispatcher);
    ~WebBrowserLinuxController() override;

    WebBrowserLinuxDelegate *view() const { return m_view; }

    std::string InitWebBrowser(const std::string &request) override;
    std::string SendMessage(const std::string &request) override;
    std::string RefreshWebBrowser(const std::string &request) override;
    std::string UpdateLoading(const std::string &request) override;
    std::string StopLoading(const std::string &request) override;
    std::string CopyBrowser(const std::string &request) override;
    std::string CutBrowser(const std::string &request) override;
    std::string PasteBrowser(const std::string &request) override;
    std::string SelectAllBrowser(const std::string &request) override;
    std::string DeleteBrowser(const std::string &request) override;
    std::string ShowInspector(const std::string &request) override;
    std::string SetBrandedFooterOnLoad(const std::string &request) override;

private:
    void connectView();
    // Routes 14100 with page method 14245 and {"type": type}; the answer is not read.
    void setBrandedFooterOnLoad(const std::string &type);

    QPointer<WebBrowserLinuxDelegate> m_view;
};
