#pragma once

#include "MimePart.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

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

    // Headers that today's mail servers expect. Each is off until its builder asks for it, so
    // a message renders as it always did otherwise.
    // A Date line in the RFC 5322 form, with the date's own offset from UTC.
    void setDate(const QDateTime &date);
    QDateTime getDate() const;
    // A Message-ID line, the id between angle brackets (see newMessageId).
    void setMessageId(const QString &id);
    QString getMessageId() const;
    // Names and the subject holding anything but printable ASCII go out as RFC 2047 encoded
    // words (B when the header encoding is Base64Transfer, else Q) of at most 75 characters;
    // other text goes out as it stands. Header lines fold at blanks to at most 78 characters
    // wherever the text allows, and no line passes 998 octets: a quoted name then folds
    // inside its quotes, a long run of blanks folds before its first blank, and a name or
    // subject that cannot fold so goes out as encoded words.
    void setEncodedWordsWhenNeeded(bool on);
    bool getEncodedWordsWhenNeeded() const;
    // A new id unique to one message: a random part, "@", and the domain of the address
    // ("localhost" when the address has no usable domain).
    static QString newMessageId(const QString &senderAddress);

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
    // Tokens of a folded header line; the first encoded word is at most firstWord long, so
    // that it fits on the line after the field name.
    // A quoted name is one token, or with foldQuoted one token per blank-separated piece.
    QStringList nameTokens(const QString &name, int firstWord, bool foldQuoted) const;
    QStringList textTokens(const QString &text, int firstWord) const;
    QStringList encodedWords(const QString &text, int firstWord) const;
    // With foldQuoted, the tokens of a line held to the octet limit (see nameTokens).
    QStringList addressTokens(const QString &field, const QList<EmailAddress *> &list,
                              bool foldQuoted) const;
    QString foldedAddressLine(const QString &field, const QList<EmailAddress *> &list) const;
    QString foldedSubjectLine() const;
    // From, To, Cc and Subject: as they always were, or folded with encoded words.
    QString plainHeaderLines() const;
    QString foldedHeaderLines() const;

    EmailAddress *sender;
    QList<EmailAddress *> toList;
    QList<EmailAddress *> ccList;
    QList<EmailAddress *> bccList;
    QString toGroup;
    QString subject;
    MimePart *content;
    bool ownsContent;
    MimePart::Encoding headerEncoding;
    QDateTime date;
    QString messageId;
    bool encodedWordsWhenNeeded = false;
};
