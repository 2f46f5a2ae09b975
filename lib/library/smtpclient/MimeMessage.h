#pragma once

#include "MimePart.h"

#include <QList>
#include <QObject>
#include <QString>

class EmailAddress;

// One e-mail message: sender, recipients, subject and one content part.
// Addresses and parts handed in are not owned, except the content made by the constructor.
class MimeMessage : public QObject
{
public:
    enum RecipientType { ToRecipient = 0, CcRecipient = 1, BccRecipient = 2 };

    explicit MimeMessage(bool createAutoMimeContent = true);
    ~MimeMessage() override;

    void setSender(EmailAddress *sender);
    EmailAddress *getSender() const;
    void addRecipient(EmailAddress *recipient, RecipientType type = ToRecipient);
    void addTo(EmailAddress *recipient);
    void addCc(EmailAddress *recipient);
    void addBcc(EmailAddress *recipient);
    const QList<EmailAddress *> &getRecipients(RecipientType type = ToRecipient) const;
    // The To line's text when the To list is empty, such as "undisclosed-recipients:;".
    void setToGroup(const QString &group);
    QString getToGroup() const;
    void setSubject(const QString &subject);
    QString getSubject() const;
    void setHeaderEncoding(MimePart::Encoding encoding);
    MimePart::Encoding getHeaderEncoding() const;
    void setContent(MimePart *content);
    MimePart *getContent() const;
    void addPart(MimePart *part);
    QList<MimePart *> getParts() const;

    virtual QString toString();
    // The whole message as the bytes it is sent as (UTF-8, lines ending in CR LF): the header
    // lines, then the content's bytes.
    QByteArray toBytes();
    QByteArray headerBytes() const;

private:
    QString namePart(const QString &name) const;
    QString subjectPart() const;
    QString addressLine(const QString &field, const QList<EmailAddress *> &list) const;

    EmailAddress *sender;
    QList<EmailAddress *> toList;
    QList<EmailAddress *> ccList;
    QList<EmailAddress *> bccList;
    QString toGroup;
    QString subject;
    MimePart *content;
    bool ownsContent;
    MimePart::Encoding headerEncoding;
};
