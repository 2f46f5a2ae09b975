#include "MimeMessage.h"

#include "EmailAddress.h"
#include "MimeHeaderText.h"
#include "MimeMultiPart.h"
#include "QuotedPrintable.h"

namespace {

const QLatin1String crlf("\r\n");

// Longest header line in octets, without its CR LF.
const int maxLineOctets = 998;

QString qText(const QString &text)
{
    QString q = QuotedPrintable::encode(text.toUtf8());
    q.replace(QLatin1Char(' '), QLatin1Char('_'));
    q.replace(QLatin1Char(':'), QLatin1String("=3A"));
    return q;
}

QString bText(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

MimeMessage::MimeMessage(bool createAutoMimeContent)
    : sender(nullptr)
    , content(nullptr)
    , ownsContent(createAutoMimeContent)
    , headerEncoding(MimePart::EightBit)
{
    if (createAutoMimeContent)
        content = new MimeMultiPart(MimeMultiPart::RelatedParts);
}

MimeMessage::~MimeMessage()
{
    if (ownsContent)
        delete content;
}

void MimeMessage::setSender(EmailAddress *sender)
{
    this->sender = sender;
}

EmailAddress *MimeMessage::getSender() const
{
    return sender;
}

void MimeMessage::addRecipient(EmailAddress *recipient, RecipientType type)
{
    switch (type) {
    case ToRecipient:
        toList.append(recipient);
        break;
    case CcRecipient:
        ccList.append(recipient);
        break;
    case BccRecipient:
        bccList.append(recipient);
        break;
    }
}

void MimeMessage::addTo(EmailAddress *recipient)
{
    addRecipient(recipient, ToRecipient);
}

void MimeMessage::addCc(EmailAddress *recipient)
{
    addRecipient(recipient, CcRecipient);
}

void MimeMessage::addBcc(EmailAddress *recipient)
{
    addRecipient(recipient, BccRecipient);
}

const QList<EmailAddress *> &MimeMessage::getRecipients(RecipientType type) const
{
    if (type == CcRecipient)
        return ccList;
    if (type == BccRecipient)
        return bccList;
    return toList;
}

void MimeMessage::setToGroup(const QString &group)
{
    toGroup = group;
}

QString MimeMessage::getToGroup() const
{
    return toGroup;
}

void MimeMessage::setSubject(const QString &subject)
{
    this->subject = subject;
}

QString MimeMessage::getSubject() const
{
    return subject;
}

void MimeMessage::setHeaderEncoding(MimePart::Encoding encoding)
{
    headerEncoding = encoding;
}

MimePart::Encoding MimeMessage::getHeaderEncoding() const
{
    return headerEncoding;
}

void MimeMessage::setContent(MimePart *content)
{
    if (ownsContent && content != this->content)
        delete this->content;
    ownsContent = false;
    this->content = content;
}

MimePart *MimeMessage::getContent() const
{
    return content;
}

void MimeMessage::addPart(MimePart *part)
{
    if (auto *multi = qobject_cast<MimeMultiPart *>(content))
        multi->addPart(part);
}

QList<MimePart *> MimeMessage::getParts() const
{
    if (auto *multi = qobject_cast<MimeMultiPart *>(content))
        return multi->getParts();
    QList<MimePart *> single;
    if (content)
        single.append(content);
    return single;
}

QString MimeMessage::namePart(const QString &name) const
{
    if (name.isEmpty())
        return QString();
    switch (headerEncoding) {
    case MimePart::Base64Transfer:
        return QLatin1String(" =?utf-8?B?") + bText(name) + QLatin1String("?=");
    case MimePart::QuotedPrintableTransfer:
        return QLatin1String(" =?utf-8?Q?") + qText(name) + QLatin1String("?=");
    default:
        return QLatin1Char(' ') + MimeHeaderText::displayName(name);
    }
}

QString MimeMessage::subjectPart() const
{
    switch (headerEncoding) {
    case MimePart::Base64Transfer:
        return QLatin1String("=?utf-8?B?") + bText(subject) + QLatin1String("?=");
    case MimePart::QuotedPrintableTransfer:
        return QLatin1String("=?utf-8?Q?") + qText(subject) + QLatin1String("?=");
    default:
        return MimeHeaderText::singleLine(subject);
    }
}

QString MimeMessage::addressLine(const QString &field, const QList<EmailAddress *> &list) const
{
    QString line = field;
    int lineOctets = field.toUtf8().size();
    bool first = true;
    for (const EmailAddress *address : list) {
        const QString item = namePart(address->getName()) + QLatin1String(" <")
                + MimeHeaderText::singleLine(address->getAddress()) + QLatin1Char('>');
        const int itemOctets = item.toUtf8().size();
        if (first) {
            line += item;
            lineOctets += itemOctets;
            first = false;
            continue;
        }
        // Fold between addresses before the line would pass the limit; the item's own
        // leading blank starts the continuation line. The comma stays on the folded line.
        if (lineOctets + 1 + itemOctets >= maxLineOctets) {
            line += QLatin1Char(',') + crlf + item;
            lineOctets = itemOctets;
        } else {
            line += QLatin1Char(',') + item;
            lineOctets += 1 + itemOctets;
        }
    }
    return line + crlf;
}

QString MimeMessage::toString()
{
    return QString::fromUtf8(toBytes());
}

QByteArray MimeMessage::toBytes()
{
    QByteArray bytes = headerBytes();
    if (content)
        bytes += content->toBytes();
    return bytes;
}

QByteArray MimeMessage::headerBytes() const
{
    QString text;
    const QString senderName = sender ? sender->getName() : QString();
    const QString senderAddress = sender ? sender->getAddress() : QString();
    text += QLatin1String("From:") + namePart(senderName) + QLatin1String(" <")
            + MimeHeaderText::singleLine(senderAddress) + QLatin1Char('>') + crlf;
    if (toList.isEmpty() && !toGroup.isEmpty())
        text += QLatin1String("To: ") + MimeHeaderText::singleLine(toGroup) + crlf;
    else
        text += addressLine(QStringLiteral("To:"), toList);
    if (!ccList.isEmpty())
        text += addressLine(QStringLiteral("Cc:"), ccList);
    text += QLatin1String("Subject: ") + subjectPart() + crlf;
    text += QLatin1String("MIME-Version: 1.0") + crlf;
    return text.toUtf8();
}
