#include "EarlierHeaderWriter.h"

#include "EmailAddress.h"
#include "MimeHeaderText.h"
#include "MimeMessage.h"
#include "QuotedPrintable.h"

// A copy of the message writer's header code as it was; only the class around it differs.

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
QString foldedLine(const QString &field, const QStringList &tokens)
{
    QString out = field;
    int lineLength = field.size();
    bool lineHasText = false;
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &token = tokens.at(i);
        if (!token.isEmpty()) {
            int width = 1 + token.size();
            for (int next = i + 1; next < tokens.size() && tokens.at(next).isEmpty(); ++next)
                ++width;
            if (lineHasText && lineLength + width > foldLimit) {
                out += crlf;
                lineLength = 0;
            }
            lineHasText = true;
        }
        out += QLatin1Char(' ') + token;
        lineLength += 1 + token.size();
    }
    return out + crlf;
}

// The longest token that fits on a field's first line after its name and a blank.
int firstWordRoom(const QString &field)
{
    return foldLimit - field.size() - 1;
}

// The display name as written before: quoted for every special but the full stop.
QString earlierDisplayName(const QString &name)
{
    const QString line = MimeHeaderText::singleLine(name);
    static const QString specials = QStringLiteral("()<>[]:;@\\,\"");
    for (const QChar c : line) {
        if (specials.contains(c))
            return QLatin1Char('"') + MimeHeaderText::quotedContent(line) + QLatin1Char('"');
    }
    return line;
}

// The message's fields, and the writer's functions over them.
struct Earlier
{
    explicit Earlier(const MimeMessage &message)
        : sender(message.getSender())
        , toList(message.getRecipients(MimeMessage::ToRecipient))
        , ccList(message.getRecipients(MimeMessage::CcRecipient))
        , toGroup(message.getToGroup())
        , subject(message.getSubject())
        , headerEncoding(message.getHeaderEncoding())
    { }

    QString namePart(const QString &name) const;
    QString subjectPart() const;
    QString addressLine(const QString &field, const QList<EmailAddress *> &list) const;
    QStringList nameTokens(const QString &name, int firstWord) const;
    QStringList textTokens(const QString &text, int firstWord) const;
    QStringList encodedWords(const QString &text, int firstWord) const;
    QString foldedAddressLine(const QString &field, const QList<EmailAddress *> &list) const;
    QString plainHeaderLines() const;
    QString foldedHeaderLines() const;

    EmailAddress *sender;
    QList<EmailAddress *> toList;
    QList<EmailAddress *> ccList;
    QString toGroup;
    QString subject;
    MimePart::Encoding headerEncoding;
};

QStringList Earlier::encodedWords(const QString &text, int firstWord) const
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

QStringList Earlier::nameTokens(const QString &name, int firstWord) const
{
    const QString line = MimeHeaderText::singleLine(name);
    if (line.isEmpty())
        return QStringList();
    if (needsEncodedWords(line))
        return encodedWords(line, firstWord);
    const QString phrase = earlierDisplayName(line);
    if (phrase.startsWith(QLatin1Char('"')))
        return QStringList {phrase};
    return phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList Earlier::textTokens(const QString &text, int firstWord) const
{
    const QString line = MimeHeaderText::singleLine(text);
    if (needsEncodedWords(line))
        return encodedWords(line, firstWord);
    return line.split(QLatin1Char(' '));
}

QString Earlier::foldedAddressLine(const QString &field, const QList<EmailAddress *> &list) const
{
    QStringList tokens;
    for (int i = 0; i < list.size(); ++i) {
        tokens += nameTokens(list.at(i)->getName(), i == 0 ? firstWordRoom(field) : maxEncodedWord);
        tokens << QLatin1Char('<') + MimeHeaderText::singleLine(list.at(i)->getAddress())
                        + QLatin1Char('>');
        if (i + 1 < list.size())
            tokens.last() += QLatin1Char(',');
    }
    return foldedLine(field, tokens);
}

QString Earlier::namePart(const QString &name) const
{
    if (name.isEmpty())
        return QString();
    switch (headerEncoding) {
    case MimePart::Base64Transfer:
        return QLatin1String(" =?utf-8?B?") + bText(name) + QLatin1String("?=");
    case MimePart::QuotedPrintableTransfer:
        return QLatin1String(" =?utf-8?Q?") + qText(name) + QLatin1String("?=");
    default:
        return QLatin1Char(' ') + earlierDisplayName(name);
    }
}

QString Earlier::subjectPart() const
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

QString Earlier::addressLine(const QString &field, const QList<EmailAddress *> &list) const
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

QString Earlier::plainHeaderLines() const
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

QString Earlier::foldedHeaderLines() const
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
    return text
            + foldedLine(QStringLiteral("Subject:"),
                         textTokens(subject, firstWordRoom(QStringLiteral("Subject:"))));
}

} // namespace

QString EarlierHeaderWriter::headerLines(const MimeMessage &message)
{
    const Earlier earlier(message);
    return message.getEncodedWordsWhenNeeded() ? earlier.foldedHeaderLines()
                                               : earlier.plainHeaderLines();
}

bool EarlierHeaderWriter::writesNameBareWithPeriod(const MimeMessage &message, const QString &name)
{
    const QString line = MimeHeaderText::singleLine(name);
    const bool encoded = message.getEncodedWordsWhenNeeded()
            ? needsEncodedWords(line)
            : message.getHeaderEncoding() == MimePart::Base64Transfer
                    || message.getHeaderEncoding() == MimePart::QuotedPrintableTransfer;
    return line.contains(QLatin1Char('.')) && !encoded
            && !earlierDisplayName(line).startsWith(QLatin1Char('"'));
}
