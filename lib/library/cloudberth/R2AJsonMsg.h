#pragma once

#include <string>

#include <json/json.h>

class R2AMsgFactory;

// One request under construction: the common members and the configured supplement.
class R2AJsonMsg
{
public:
    R2AJsonMsg(int messageId, int version, R2AMsgFactory *factory);
    void AddJsonSupplement(int messageId);
    // Compact text, members in byte order of their names, no final line feed.
    std::string Write() const;

    Json::Value root {Json::objectValue};
    R2AMsgFactory *factory;
};
