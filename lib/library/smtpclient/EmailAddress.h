#pragma once

#include <QObject>
#include <QString>

// A display name with an address, as used for senders and recipients.
class EmailAddress : public QObject
{
    Q_OBJECT
public:
    explicit EmailAddress(const QString &address = QString(), const QString &name = QString(),
                          QObject *parent = nullptr);
    ~EmailAddress() override;

    void setName(const QString &name);
    QString getName() const;
    void setAddress(const QString &address);
    QString getAddress() const;

private:
    QString name;
    QString address;
};
