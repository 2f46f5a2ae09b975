/*
 * Works on a copy of the name, so "R&D" comes back as "R&&D".
 */
#include "MenuText.h"

QString MenuText::literal(const QString &name)
{
    QString text = name;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}
