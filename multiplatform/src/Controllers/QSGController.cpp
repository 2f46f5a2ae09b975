/*
 * Answers the open-guide message by routing the stored address as {"url": ...} to the file-system
 * controller; the address is read from AppConfig at construction, and the handler answers with an
 * empty string.
 */
#include "QSGController.h"

#include "AppConfig.h"
#include "FileSystemController.h"
#include "JsonHelper.h"
#include "MessageCodes.h"

namespace { } // namespace

QSGController::QSGController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_guideUrl(AppConfig::instance().quickStartUrl())
{
    AddHandler(QSGController::OpenQSGMessage, &QSGController::OpenQSG);
}

std::string QSGController::OpenQSG(const std::string &)
{
    Json::Value request(Json::objectValue);
    request["url"] = m_guideUrl;
    Route(FileSystemController::OpenURLMessage, JsonHelper::WriteJsonToString(request));
    return std::string();
}
