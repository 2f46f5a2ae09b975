/*
 * Holds an address and a display name exactly as given; neither is checked here, and MimeMessage
 * makes them fit a header line when rendering.
 */
#include "EmailAddress.h"

EmailAddress::EmailAddress(const QString &address, const QString &name, QObject *parent)
    : QObject(parent)
    , name(name)
    , address(address)
{ }

EmailAddress::~EmailAddress() = default;

void EmailAddress::setName(const QString &name)
{
    this->name = name;
}

QString EmailAddress::getName() const
{
    return name;
}

void EmailAddress::setAddress(const QString &address)
{
    this->address = address;
}

QString EmailAddress::getAddress() const
{
    return address;
}
