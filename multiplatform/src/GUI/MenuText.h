#pragma once

#include <QString>

// The text of a menu entry that shows a name a person gave (a page, a project file, a list, a
// browser, an element id): Qt reads "&" in an entry's text as the mark of its shortcut
// letter, so each one is doubled and the entry shows the name as typed.
class MenuText
{
public:
    static QString literal(const QString &name);
};
