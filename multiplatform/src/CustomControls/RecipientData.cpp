/*
 * Reads ids and arrays from JSON of uncertain shape and reports or replaces what does not fit.
 * Both keyed id readers end in readId() on a plain value, which decides by type.
 */
#include "RecipientData.h"

#include "JsonHelper.h"

#include <climits>
#include <cmath>

namespace RecipientData {

const char *const ProfileTextFields[10] = {"name", "surname", "email", "title", "url",
                                           "app1", "app2",    "app3",  "app4",  "other_apps"};

bool readId(const Json::Value &value, int &id)
{
    if (value.isNull()) {
        id = 0;
        return true;
    }
    if (value.isBool()) {
        id = value.asBool() ? 1 : 0;
        return true;
    }
    if (value.isInt()) {
        id = value.asInt();
        return true;
    }
    // 4.9 becomes 4 and -4.9 becomes -4, while 3000000000 is refused. The range check has to come
    // before the cast, which is undefined for values outside int.
    if (value.isNumeric()) {
        // Large unsigned values and reals out of range are no ids either.
        const double real = std::trunc(value.asDouble());
        if (real < double(INT_MIN) || real > double(INT_MAX) || std::isnan(real))
            return false;
        id = int(real);
        return true;
    }
    return false;
}

bool readId(const Json::Value &object, const char *key, int &id)
{
    // A missing key would otherwise read as null and so as id 0.
    if (!JsonHelper::has(object, key))
        return false;
    return readId(JsonHelper::getMember(object, key), id);
}

// A text such as "7" gives def, but a null member gives 0.
int idOf(const Json::Value &object, const char *key, int def)
{
    int id = def;
    return readId(object, key, id) ? id : def;
}

Json::Value arrayOf(const Json::Value &object, const char *key)
{
    return JsonHelper::getArray(object, key);
}

bool isAbsent(const Json::Value &object, const char *key)
{
    return JsonHelper::getMember(object, key).isNull();
}

std::string asciiLower(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

} // namespace RecipientData
