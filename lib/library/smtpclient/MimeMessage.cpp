#include "MimeMessage.h"

#include "EmailAddress.h"
#include "MimeHeaderText.h"
#include "MimeMultiPart.h"
#include "QuotedPrintable.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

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

// Folded headers: the longest line wished for, and the longest encoded word allowed.
const int foldLimit = 78;
const int maxEncodedWord = 75;

bool isAsciiAlnum(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// Text that must go out as encoded words: anything but printable ASCII, text that a reader
// would take for an encoded word, or a word too long for a folded line.
bool needsEncodedWords(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return true;
    }
    if (text.contains(QLatin1String("=?")))
        return true;
    for (const QString &word : text.split(QLatin1Char(' '))) {
        if (word.size() > foldLimit - 2)
            return true;
    }
    return false;
}

// The Q text of an encoded word that may stand in a phrase as well as in unstructured text:
// the quoted-printable encoder's escapes, "_" for a blank, and an escape for every character
// other than letters, digits and !*+-/ (RFC 2047, 5(3)).
QString qWordText(const QByteArray &bytes)
{
    const QString encoded = QuotedPrintable::encode(bytes);
    static const QString plain = QStringLiteral("!*+-/");
    QString out;
    for (int i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded.at(i);
        if (c == QLatin1Char('=')) {
            out += encoded.midRef(i, 3);
            i += 2;
        } else if (c == QLatin1Char(' ')) {
            out += QLatin1Char('_');
        } else if (isAsciiAlnum(c) || plain.contains(c)) {
            out += c;
        } else {
            out += QStringLiteral("=%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

// One header field of blank-separated tokens (an empty token stands for one more blank),
// folded before a word that would make the line longer than the limit. A word is measured
// with the blanks that follow it and the fold never goes before a blank, so those blanks stay
// on the word's line and no line holds blanks alone. The blank before the word starts the
// continuation line, so unfolding gives the text back.
// With foldInBlanks, a word whose following blanks would carry its line past the octet limit
// is followed by the fold instead, when a word comes after those blanks: they then start the
// continuation line, which still holds that word.
QString foldedLine(const QString &field, const QStringList &tokens, bool foldInBlanks = false)
{
    QString out = field;
    int lineLength = field.size();
    bool lineHasText = false;
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens.at(i);
        int blanks = 0;
        if (!token.isEmpty()) {
            while (i + 1 + blanks < tokens.size() && tokens.at(i + 1 + blanks).isEmpty())
                ++blanks;
            if (lineHasText && lineLength + 1 + token.size() + blanks > foldLimit) {
                out += crlf;
                lineLength = 0;
            }
            lineHasText = true;
        }
        out += QLatin1Char(' ') + token;
        lineLength += 1 + token.size();
        if (foldInBlanks && blanks > 0 && lineLength + blanks > maxLineOctets
            && i + 1 + blanks < tokens.size()) {
            out += crlf;
            lineLength = 0;
            lineHasText = false;
        }
    }
    return out + crlf;
}

// Whether every line of a folded header field, its CR LF aside, is at most the octet limit.
bool withinLineLimit(const QString &lines)
{
    for (const QStringRef &line : lines.splitRef(crlf)) {
        if (line.toUtf8().size() > maxLineOctets)
            return false;
    }
    return true;
}

// The longest token that fits on a field's first line after its name and a blank.
int firstWordRoom(const QString &field)
{
    return foldLimit - field.size() - 1;
}

// "Thu, 17 Dec 2026 20:30:00 +0100": English names whatever the user's language.
QString rfc5322Date(const QDateTime &date)
{
    const int minutes = date.offsetFromUtc() / 60;
    const int magnitude = qAbs(minutes);
    return QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss "))
            + (minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
            + QStringLiteral("%1%2")
                      .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
                      .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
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

void MimeMessage::setDate(const QDateTime &date)
{
    this->date = date;
}

QDateTime MimeMessage::getDate() const
{
    return date;
}

void MimeMessage::setMessageId(const QString &id)
{
    messageId = id;
}

QString MimeMessage::getMessageId() const
{
    return messageId;
}

void MimeMessage::setEncodedWordsWhenNeeded(bool on)
{
    encodedWordsWhenNeeded = on;
}

bool MimeMessage::getEncodedWordsWhenNeeded() const
{
    return encodedWordsWhenNeeded;
}

QString MimeMessage::newMessageId(const QString &senderAddress)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray random(reinterpret_cast<const char *>(words), sizeof words);
    const int at = senderAddress.lastIndexOf(QLatin1Char('@'));
    QString domain =
            at < 0 ? QString() : QString::fromLatin1(QUrl::toAce(senderAddress.mid(at + 1)));
    static const QRegularExpression dotAtom(
            QRegularExpression::anchoredPattern("[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*"));
    if (!dotAtom.match(domain).hasMatch())
        domain = QStringLiteral("localhost");
    return QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + QLatin1Char('.')
            + QString::fromLatin1(random.toHex()) + QLatin1Char('@') + domain;
}

QStringList MimeMessage::encodedWords(const QString &text, int firstWord) const
{
    const bool base64 = headerEncoding == MimePart::Base64Transfer;
    const QString prefix = base64 ? QStringLiteral("=?utf-8?B?") : QStringLiteral("=?utf-8?Q?");
    const int overhead = prefix.size() + 2;
    // A word ends between characters, never inside the bytes of one.
    QList<QByteArray> points;
    for (const uint point : text.toUcs4())
        points << QString::fromUcs4(&point, 1).toUtf8();
    const auto encoded = [base64](const QByteArray &bytes) {
        return base64 ? QString::fromLatin1(bytes.toBase64()) : qWordText(bytes);
    };
    QStringList words;
    int room = qMin(firstWord, maxEncodedWord) - overhead;
    for (int start = 0; start < points.size();) {
        // As many characters as fit, ending after a blank where one allows: decoders that
        // take adjacent words as separate words then still read the text as typed.
        QByteArray chunk = points.at(start);
        int end = start + 1;
        int afterBlank = -1;
        int length = encoded(chunk).size();
        while (end < points.size()) {
            if (points.at(end - 1) == " ")
                afterBlank = end;
            const int grown = base64 ? encoded(chunk + points.at(end)).size()
                                     : length + encoded(points.at(end)).size();
            if (grown > room)
                break;
            chunk += points.at(end);
            length = grown;
            ++end;
        }
        if (end < points.size() && afterBlank > start) {
            end = afterBlank;
            chunk.clear();
            for (int i = start; i < end; ++i)
                chunk += points.at(i);
        }
        words << prefix + encoded(chunk) + QLatin1String("?=");
        start = end;
        room = maxEncodedWord - overhead;
    }
    return words;
}

QStringList MimeMessage::nameTokens(const QString &name, int firstWord, bool foldQuoted) const
{
    const QString line = MimeHeaderText::singleLine(name);
    if (line.isEmpty())
        return QStringList();
    if (needsEncodedWords(line))
        return encodedWords(line, firstWord);
    const QString phrase = MimeHeaderText::displayName(line);
    if (!phrase.startsWith(QLatin1Char('"')))
        return phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!foldQuoted)
        return QStringList {phrase};
    // A quoted-string may fold at any of its blanks.
    return phrase.split(QLatin1Char(' '));
}

QStringList MimeMessage::textTokens(const QString &text, int firstWord) const
{
    const QString line = MimeHeaderText::singleLine(text);
    if (needsEncodedWords(line))
        return encodedWords(line, firstWord);
    return line.split(QLatin1Char(' '));
}

QStringList MimeMessage::addressTokens(const QString &field, const QList<EmailAddress *> &list,
                                       bool foldQuoted) const
{
    QStringList tokens;
    for (int i = 0; i < list.size(); ++i) {
        const QString &name = list.at(i)->getName();
        const int firstWord = i == 0 ? firstWordRoom(field) : maxEncodedWord;
        QStringList words = nameTokens(name, firstWord, foldQuoted);
        // A quoted name whose blanks leave a line past the limit even so goes out as encoded
        // words. Lines end where they are folded, so the line so far tells.
        if (foldQuoted && !withinLineLimit(foldedLine(field, tokens + words, true)))
            words = encodedWords(MimeHeaderText::singleLine(name), firstWord);
        tokens += words;
        tokens << QLatin1Char('<') + MimeHeaderText::singleLine(list.at(i)->getAddress())
                        + QLatin1Char('>');
        if (i + 1 < list.size())
            tokens.last() += QLatin1Char(',');
    }
    return tokens;
}

QString MimeMessage::foldedAddressLine(const QString &field,
                                       const QList<EmailAddress *> &list) const
{
    const QString line = foldedLine(field, addressTokens(field, list, false));
    if (withinLineLimit(line))
        return line;
    // A line past the limit: quoted names fold at their blanks too.
    return foldedLine(field, addressTokens(field, list, true), true);
}

QString MimeMessage::foldedSubjectLine() const
{
    const QString field = QStringLiteral("Subject:");
    const QStringList tokens = textTokens(subject, firstWordRoom(field));
    QString line = foldedLine(field, tokens);
    if (withinLineLimit(line))
        return line;
    // A line past the limit: fold inside a long run of blanks, or, where a run has no fold
    // point (at the start or the end of the text, or longer than a line), write the subject
    // as encoded words.
    line = foldedLine(field, tokens, true);
    if (withinLineLimit(line))
        return line;
    return foldedLine(field,
                      encodedWords(MimeHeaderText::singleLine(subject), firstWordRoom(field)));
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

QString MimeMessage::plainHeaderLines() const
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
    return text + QLatin1String("Subject: ") + subjectPart() + crlf;
}

QString MimeMessage::foldedHeaderLines() const
{
    EmailAddress none;
    QString text = foldedAddressLine(QStringLiteral("From:"),
                                     QList<EmailAddress *> {sender ? sender : &none});
    if (toList.isEmpty() && !toGroup.isEmpty())
        text += foldedLine(QStringLiteral("To:"),
                           MimeHeaderText::singleLine(toGroup).split(QLatin1Char(' ')));
    else
        text += foldedAddressLine(QStringLiteral("To:"), toList);
    if (!ccList.isEmpty())
        text += foldedAddressLine(QStringLiteral("Cc:"), ccList);
    return text + foldedSubjectLine();
}

QByteArray MimeMessage::headerBytes() const
{
    QString text = encodedWordsWhenNeeded ? foldedHeaderLines() : plainHeaderLines();
    if (date.isValid())
        text += QLatin1String("Date: ") + rfc5322Date(date) + crlf;
    if (!messageId.isEmpty())
        text += QLatin1String("Message-ID: <") + MimeHeaderText::singleLine(messageId)
                + QLatin1Char('>') + crlf;
    text += QLatin1String("MIME-Version: 1.0") + crlf;
    return text.toUtf8();
}
