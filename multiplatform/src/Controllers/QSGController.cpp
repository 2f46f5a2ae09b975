#include "QSGController.h"

#include "AppConfig.h"
#include "JsonHelper.h"
#include "MessageCodes.h"

namespace {
const int kOpenURL = 13101;
} // namespace

QSGController::QSGController(DispatcherManager *dispatcher)
    : MessageReceiver(dispatcher)
    , m_guideUrl(AppConfig::instance().quickStartUrl())
{
    AddHandler(QSGMessage::OpenQSG, &QSGController::OpenQSG);
}

std::string QSGController::OpenQSG(const std::string &)
{
    Json::Value request(Json::objectValue);
    request["url"] = m_guideUrl;
    Route(MessageCodes::FileSystemController, kOpenURL, JsonHelper::WriteJsonToString(request));
    return std::string();
}
