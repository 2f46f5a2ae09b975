#pragma once

#include <QString>

class MimeMessage;

// The From, To, Cc and Subject lines exactly as the message writer wrote them before display
// names with a full stop were quoted and before lines were held to 998 octets: a frozen copy,
// so that tests can show that every message outside those two cases keeps its bytes.
class EarlierHeaderWriter
{
public:
    static QString headerLines(const MimeMessage &message);
    // Whether the earlier writer put the name out bare in this message although it holds a
    // full stop.
    static bool writesNameBareWithPeriod(const MimeMessage &message, const QString &name);
};
