/*
 * Builds a request body in layers: the constructor sets the common members, the supplement fills
 * gaps, and the caller then writes its own members into root before Write turns it into text.
 */
#include "R2AJsonMsg.h"

#include "JsonHelper.h"
#include "R2AMsgFactory.h"

R2AJsonMsg::R2AJsonMsg(int messageId, int version, R2AMsgFactory *owner)
    : factory(owner)
{
    root["message_id"] = messageId;
    root["message_version"] = version;
    root["application_id"] = factory ? factory->ApplicationId() : std::string();
    std::string session = factory ? factory->SessionId() : std::string();
    if (!session.empty())
        root["session_id"] = session;
    AddJsonSupplement(messageId);
}

void R2AJsonMsg::AddJsonSupplement(int messageId)
{
    if (!factory || !factory->SupplementValid())
        return;
    const Json::Value &supplement = factory->Supplement();
    for (const std::string &key : {std::to_string(messageId), std::string("all")}) {
        Json::Value group = JsonHelper::getMember(supplement, key.c_str());
        if (!group.isObject())
            continue;
        // Members already present win, and the group for the message id runs before "all", so a
        // name found in both groups keeps the id's value.
        for (const std::string &name : group.getMemberNames())
            if (!root.isMember(name))
                root[name] = group[name];
    }
}

std::string R2AJsonMsg::Write() const
{
    std::string text = JsonHelper::WriteJsonToString(root);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\t' || text.back() == ' '))
        text.pop_back();
    return text;
}
