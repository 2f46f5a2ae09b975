#pragma once

#include <QMetaType>
#include <string>

// std::string travels as an argument of queued slot calls (dialogs reached from worker
// threads), so Qt's meta-type system has to know it by the name "std::string".
Q_DECLARE_METATYPE(std::string)

inline void registerStdStringMetaType()
{
    static const int id = qRegisterMetaType<std::string>("std::string");
    (void)id;
}
