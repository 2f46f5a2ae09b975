/*
 * Passes a page's message to the dispatcher as UTF-8 and converts the answer back.
 */
#include "MainWebViewDelegate.h"

#include "WebBrowserController.h"

MainWebViewDelegate::MainWebViewDelegate(DispatcherManager *dispatcher, QObject *parent)
    : QObject(parent)
    , m_dispatcher(dispatcher)
{ }

QString MainWebViewDelegate::messageDispatch(const QString &message)
{
    const std::string answer =
            WebBrowserController::DispatchPageMessage(m_dispatcher, message.toUtf8().toStdString());
    // The explicit size keeps text after a zero byte.
    return QString::fromUtf8(answer.data(), static_cast<int>(answer.size()));
}
