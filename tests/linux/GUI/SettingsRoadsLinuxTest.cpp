// The whole Linux main window with its settings window: the window is built when first needed
// and then shows the project, the export and send checks reach the settings controller and
// open the window on the page to mend, the menu opens it, and focus leaving it stores its
// values in the project, with the pause after a store.
#include "DispatcherManager.h"
#include "GuiTestSupport.h"
#include "JsonHelper.h"
#include "LinuxMainWindowFixture.h"
#include "MainWindowLinuxDelegate.h"
#include "ProjectController.h"
#include "SettingsController.h"
#include "SettingsDelegate.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using GuiTestSupport::waitFor;

class SettingsRoadsLinux : public LinuxMainWindowFixture
{
protected:
    void SetUp() override
    {
        LinuxMainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        closeSplash();
        settings = window->ensureSettingsWindow();
        ASSERT_NE(settings, nullptr);
    }

    void TearDown() override
    {
        settings = nullptr;
        LinuxMainWindowFixture::TearDown();
    }

    std::string layoutName()
    {
        std::string project;
        window->dispatcher()->RouteMessage(ProjectController::GetProjectDataMessage, project);
        return JsonHelper::getString(JsonHelper::readObject(project), "layout_name");
    }

    SettingsDelegate *settings = nullptr;
};

using SettingsWindowOnDemand = LinuxMainWindowFixture;

std::string route(MainWindowLinuxDelegate *window, int type, const std::string &request = "")
{
    std::string text = request;
    window->dispatcher()->RouteMessage(type, text);
    return text;
}

} // namespace

TEST_F(SettingsWindowOnDemand, BuiltWhenFirstNeededAndShowsTheProjectThen)
{
    closeSplash();
    EXPECT_EQ(window->settingsWindow(), nullptr) << "built at start-up";

    // Storing the settings of a window never built keeps the project's own.
    route(window.get(), ProjectController::SetProjectDataMessage,
          R"({"layout_name": "Spring issue"})");
    route(window.get(), SettingsController::GetSettingsMessage);
    EXPECT_EQ(
            JsonHelper::getString(JsonHelper::readObject(route(
                                          window.get(), ProjectController::GetProjectDataMessage)),
                                  "layout_name"),
            "Spring issue");
    EXPECT_EQ(window->settingsWindow(), nullptr);

    // The send check is the first to need it: built, filled from the project, on the page
    // to mend.
    window->form().actionSendEmail->trigger();
    SettingsDelegate *settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitFor([settings] { return settings->isVisible(); }));
    EXPECT_EQ(settings->form().layoutNameField->text(), "Spring issue");
    EXPECT_TRUE(settings->flags() & SettingsDelegate::MissingEmailSettings) << settings->flags();
    settings->close();
    EXPECT_EQ(window->ensureSettingsWindow(), settings);
}

TEST_F(SettingsRoadsLinux, ExportAndSendChecksOpenTheWindowOnThePageToMend)
{
    // A fresh start: nobody logged in, no stored server, no web address.
    window->form().actionSendEmail->trigger();
    ASSERT_TRUE(waitFor([this] { return settings->isVisible(); }));
    EXPECT_TRUE(settings->flags() & SettingsDelegate::MissingEmailSettings) << settings->flags();
    EXPECT_TRUE(settings->getCurrentTab() == SettingsDelegate::EmailPage
                || settings->getCurrentTab() == SettingsDelegate::EmptyEmailPage);
    // The user closes it: the pending send ends and the flags are gone.
    settings->close();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(settings->flags(), 0);

    // Export as e-mail needs the hosted-account log-in: the general page with "NeedLogin".
    window->form().actionExportAsEmail->trigger();
    ASSERT_TRUE(waitFor([this] { return settings->isVisible(); }));
    EXPECT_TRUE(settings->flags() & SettingsDelegate::NeedLogin) << settings->flags();
    EXPECT_FALSE(settings->flags() & SettingsDelegate::MissingEmailSettings);
    EXPECT_EQ(settings->getCurrentTab(), SettingsDelegate::GeneralPage);
    settings->close();

    // The menu entry opens the plain window.
    window->form().actionSettings->trigger();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->flags(), 0);
    settings->close();
}

TEST_F(SettingsRoadsLinux, FocusLeavingTheWindowStoresItsValues)
{
    window->form().actionSettings->trigger();
    ASSERT_TRUE(settings->isVisible());
    QLineEdit *name = settings->form().layoutNameField;

    name->setText("Stored on focus loss");
    emit qApp->focusChanged(name, window->editorView());
    EXPECT_EQ(layoutName(), "Stored on focus loss");

    // Within the pause nothing is stored.
    name->setText("Too soon");
    emit qApp->focusChanged(name, window->editorView());
    EXPECT_EQ(layoutName(), "Stored on focus loss");

    // After it, focus leaving the application stores again; a dialog of the window does not.
    QTest::qWait(600);
    QDialog child(settings);
    emit qApp->focusChanged(name, &child);
    EXPECT_EQ(layoutName(), "Stored on focus loss");
    emit qApp->focusChanged(name, nullptr);
    EXPECT_EQ(layoutName(), "Too soon");
    settings->close();
}
