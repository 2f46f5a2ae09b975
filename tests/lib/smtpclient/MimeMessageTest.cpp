/*
 * Builds messages and parts from fixed and generated input and checks the bytes they render to.
 * Tables give the expected text for small cases. Larger tests compare with a second way to the
 * same result: Qt's own UTF-8 conversion, unfolding through HeaderFolding, Python's reading
 * through MailReport, or the header lines of EarlierHeaderWriter. The generators for text and
 * bytes start from fixed seeds, so a failure can be repeated.
 */
#include "MimeMessage.h"
#include "EarlierHeaderWriter.h"
#include "EmailAddress.h"
#include "HeaderFolding.h"
#include "LongNames.h"
#include "MailReport.h"
#include "MimeAttachment.h"
#include "MimeFile.h"
#include "MimeHeaderText.h"
#include "MimeHtml.h"
#include "MimeInlineFile.h"
#include "MimeMultiPart.h"
#include "MimeText.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One character outside ASCII, C3 A9 in UTF-8, is enough to make the subject line differ between
// the header encodings.
const QString caf = QStringLiteral("Caf\u00e9 offer");

// The cast is unchecked, so this may be called only on a message whose content is a MimeMultiPart.
// Its caller builds MimeMessage(true) and sets no other content.
QString boundaryOf(MimeMessage &message)
{
    return static_cast<MimeMultiPart *>(message.getContent())->getBoundary();
}

// The three strings are whole expected lines, field name included, without their CR LF.
struct HeaderCase
{
    MimePart::Encoding encoding;
    QString from;
    QString to;
    QString subject;
};

TEST(MimeMessage, RendersTheWorkedExampleInEveryHeaderEncoding)
{
    // Encoded words on demand are not switched on here, so the header encoding applies to plain
    // ASCII names too: "News Desk" becomes an encoded word. An address without a name gets none.
    // In Base64 the 9 bytes of "News Desk" give 12 characters without padding, and the 11 bytes of
    // the subject give 16 with one "=".
    const HeaderCase cases[] = {
            {MimePart::EightBit, "From: News Desk <sender@example.com>",
             "To: Reader <one@example.com>, <two@example.com>", "Subject: " + caf},
            {MimePart::QuotedPrintableTransfer, "From: =?utf-8?Q?News_Desk?= <sender@example.com>",
             "To: =?utf-8?Q?Reader?= <one@example.com>, <two@example.com>",
             "Subject: =?utf-8?Q?Caf=C3=A9_offer?="},
            {MimePart::Base64Transfer, "From: =?utf-8?B?TmV3cyBEZXNr?= <sender@example.com>",
             "To: =?utf-8?B?UmVhZGVy?= <one@example.com>, <two@example.com>",
             "Subject: =?utf-8?B?Q2Fmw6kgb2ZmZXI=?="},
    };
    for (const auto &c : cases) {
        EmailAddress sender("sender@example.com", "News Desk");
        EmailAddress one("one@example.com", "Reader");
        EmailAddress two("two@example.com");
        MimeHtml html(caf);
        html.setEncoding(MimePart::QuotedPrintableTransfer);
        MimeMessage message(true);
        message.setHeaderEncoding(c.encoding);
        message.setSender(&sender);
        message.addRecipient(&one);
        message.addRecipient(&two);
        message.setSubject(caf);
        message.addPart(&html);

        const QString b = boundaryOf(message);
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(b).hasMatch()) << b.toStdString();
        // The boundary differs from message to message, so the expected text is built around the
        // one this message drew. The last, empty entry and the CR LF added after joining stand for
        // the blank line that follows the closing boundary.
        const QStringList expected = {c.from,
                                      c.to,
                                      c.subject,
                                      "MIME-Version: 1.0",
                                      "Content-Type: multipart/related; boundary=" + b,
                                      "Content-Transfer-Encoding: 8bit",
                                      "",
                                      "--" + b,
                                      "Content-Type: text/html; charset=utf-8",
                                      "Content-Transfer-Encoding: quoted-printable",
                                      "",
                                      "Caf=C3=A9 offer",
                                      "--" + b + "--",
                                      ""};
        EXPECT_EQ(message.toString(), expected.join("\r\n") + "\r\n");
    }
}

// The part pointers refer to locals of the test, so a table of these must not outlive them. The
// label names the row in a failure message.
struct PartCase
{
    const char *label;
    MimePart *part;
    QString text;
};

TEST(MimePart, RendersEachKindOfPart)
{
    const QString dir = QString::fromStdString(TestEnvironment::makeTempDir("parts"));
    QByteArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(char(i));
    {
        // The inner scope destroys the QFile, which closes it and writes out its buffer before a
        // part reads the same path.
        QFile out(dir + "/logo.png");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(hundred);
    }
    const QString b64 = QString::fromLatin1(hundred.toBase64());
    // 100 bytes make 34 groups of 4 characters. That is more than one line of 76 and less than
    // two, so the inline case below expects exactly one fold, into 76 and 60 characters.
    ASSERT_EQ(b64.size(), 136);

    MimeText text("Hi");
    MimeAttachment attachment(QByteArray("abc"), "a.txt");
    MimeInlineFile inlineFile(new QFile(dir + "/logo.png"));
    inlineFile.setContentType("image/png");
    inlineFile.setContentId("logo");
    inlineFile.addHeaderLine("X-Extra: 1");
    // This file is never created. The part is still expected to render its headers, with an empty
    // body.
    MimeFile missing(new QFile(dir + "/missing.bin"));
    // A 7bit body drops the bytes from 0x80 up and puts nothing in their place, so the two bytes
    // of the accented letter vanish and "ascii only" remains.
    MimeText seven(QString::fromUtf8("ascii\xc3\xa9 only"));
    seven.setEncoding(MimePart::SevenBit);
    // The length 12 carries the NUL and "after" into the part; without it the constructor would
    // stop at "before" and the case would not test the cut at the NUL.
    MimeFile withNul(QByteArray("before\0after", 12), "n.bin");
    withNul.setEncoding(MimePart::EightBit);

    const PartCase cases[] = {
            {"text", &text,
             "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
             "8bit\r\n\r\nHi\r\n"},
            {"attachment", &attachment,
             "Content-Type: application/octet-stream; name=\"a.txt\"\r\n"
             "Content-Transfer-Encoding: base64\r\nContent-disposition: "
             "attachment\r\n\r\nYWJj\r\n"},
            {"inline", &inlineFile,
             "Content-Type: image/png; name=\"logo.png\"\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-ID: <logo>\r\nX-Extra: 1\r\nContent-Disposition: inline\r\n\r\n"
                     + b64.left(76) + "\r\n" + b64.mid(76) + "\r\n"},
            {"unreadable file", &missing,
             "Content-Type: application/octet-stream; name=\"missing.bin\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n\r\n"},
            {"7bit", &seven,
             "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
             "ascii only\r\n"},
            {"8bit NUL", &withNul,
             "Content-Type: application/octet-stream; name=\"n.bin\"\r\n"
             "Content-Transfer-Encoding: 8bit\r\n\r\nbefore\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.part->toString(), c.text) << c.label;

    // A part renders once: later changes do not reach the text.
    text.setText("Changed");
    EXPECT_TRUE(text.toString().contains("\r\n\r\nHi\r\n"));
}

// An 8bit body carries the text up to its first NUL as the string library reads it as UTF-8;
// a 7bit body its US-ASCII bytes. Bytes of every kind, well-formed or not.
TEST(MimePart, TextBodiesMatchTheStringLibraryForAnyBytes)
{
    // Each row holds one kind of input: valid text, a byte order mark, stray or cut sequences,
    // overlong forms, encoded surrogates, noncharacters, values past U+10FFFF, a NUL, and a lead
    // byte on its own.
    QList<QByteArray> bodies = {
            QByteArray("plain ascii"),
            QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"),
            QByteArray("\xef\xbb\xbfwith a byte order mark"),
            QByteArray("lone \x80 continuation, cut \xe2\x82"),
            QByteArray("overlong \xc0\xaf \xe0\x80\xaf \xf0\x80\x80\xaf"),
            QByteArray("surrogate \xed\xa0\x80 \xed\xbf\xbf"),
            QByteArray("noncharacters \xef\xbf\xbe \xef\xbf\xbf \xef\xb7\x90 \xf4\x8f\xbf\xbf"),
            QByteArray("beyond \xf4\x90\x80\x80 \xf5\x80\x80\x80 \xff\xfe"),
            QByteArray("before\0after", 12),
            QByteArray("\xc3"),
    };
    quint32 seed = 99;
    // Lengths run 1, 14, 27 and so on up to 391. The bytes may be zero, and such a byte ends the
    // expected text at that point.
    for (int n = 1; n < 400; n += 13) {
        QByteArray body;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            body.append(char((seed >> 16) & 0xFF));
        }
        bodies << body;
    }
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.toHex().toStdString());
        const QByteArray text =
                body.left(body.indexOf('\0') < 0 ? body.size() : body.indexOf('\0'));
        QByteArray ascii;
        for (const char ch : text) {
            if (uchar(ch) < 0x80)
                ascii.append(ch);
        }
        // Two parts are made from the same bytes because a part keeps its first rendering; each
        // encoding is set before its part renders.
        MimeFile eight(body, "b.bin"), seven(body, "b.bin");
        eight.setEncoding(MimePart::EightBit);
        seven.setEncoding(MimePart::SevenBit);
        const QByteArray head = "Content-Type: application/octet-stream; name=\"b.bin\"\r\n"
                                "Content-Transfer-Encoding: ";
        // Going through QString and back changes ill-formed sequences, so the expected body can
        // differ from the input. The part has to match that result, not the raw bytes.
        EXPECT_EQ(eight.toBytes(),
                  head + "8bit\r\n\r\n" + QString::fromUtf8(text).toUtf8() + "\r\n");
        EXPECT_EQ(seven.toBytes(), head + "7bit\r\n\r\n" + ascii + "\r\n");
        EXPECT_EQ(eight.toString(), QString::fromUtf8(eight.toBytes()));
    }
}

// A text part carries its text as the string library writes it in UTF-8 (a surrogate without
// its pair as "?"), however large and whatever was rendered before it.
TEST(MimePart, TextPartsCarryTheStringLibrarysUtf8)
{
    // The rows put surrogates alone, in reversed order and at the end of the text, where no
    // partner can follow. The last row makes 400000 bytes out of 200000 characters.
    QList<QString> texts = {
            QString(),
            QStringLiteral("plain"),
            QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xdf\xbf \xe0\xa0\x80"),
            QString(QChar(0xD800)),
            QString(QChar(0xDC00)) + "low first",
            QString("pair reversed ") + QChar(0xDC00) + QChar(0xD800),
            QString("high at the end ") + QChar(0xDBFF),
            QString(200000, QChar(0xE9)),
    };
    quint32 seed = 5;
    // Lengths grow as 1, 4, 13, 40 and so on up to 265720, so twelve texts cover very small to
    // very large.
    for (int n = 1; n < 300000; n = n * 3 + 1) {
        QString text;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Mostly ASCII, with two-, three-byte characters and surrogates of either half.
            const ushort kinds[] = {ushort(0x20 + (seed >> 24) % 0x5F), ushort(0x80 + (seed >> 20)),
                                    ushort(0x800 + (seed >> 16)), ushort(0xD800 + (seed >> 21))};
            // Two bits of the seed pick one of the four kinds. 0xD800 plus an 11-bit number spans
            // exactly D800 to DFFF, so a high half is followed by a low one only by chance, and
            // both paired and lone surrogates occur.
            text += QChar(kinds[(seed >> 8) % 4]);
        }
        texts << text;
    }
    for (const QString &text : texts) {
        MimeText part(text);
        // Rendered first, with the result dropped, because the check reads the content that the
        // part holds afterwards.
        part.toBytes();
        EXPECT_EQ(part.getContent(), text.toUtf8()) << text.size();
    }
}

TEST(MimeMessage, WritesAddressHeadersAsGiven)
{
    EmailAddress sender("s@example.com");
    EmailAddress cc("c@example.com", "Carbon");
    EmailAddress bcc("hidden@example.com", "Hidden");
    MimeText body("x");
    MimeMessage message(false);
    message.setContent(&body);
    message.setSender(&sender);
    message.addCc(&cc);
    message.addBcc(&bcc);
    // A recipient type outside the enumeration must be ignored: the address appears in no header,
    // and the Bcc list keeps the one entry that addBcc made.
    message.addRecipient(&bcc, static_cast<MimeMessage::RecipientType>(7));
    message.setSubject("S");
    const QStringList lines = message.toString().split("\r\n");
    // The To line is written even without a To address, as a bare "To:". The Bcc address leaves no
    // line at all.
    EXPECT_EQ(lines.mid(0, 5),
              (QStringList {"From: <s@example.com>", "To:", "Cc: Carbon <c@example.com>",
                            "Subject: S", "MIME-Version: 1.0"}));
    EXPECT_FALSE(message.toString().contains("hidden"));
    EXPECT_EQ(message.getRecipients(MimeMessage::BccRecipient).size(), 1);
}

TEST(MimeMessage, WritesAGroupWhenThereIsNoToAddress)
{
    EmailAddress sender("s@example.com");
    EmailAddress member("m@example.com");
    MimeMessage message(true);
    message.setSender(&sender);
    message.addBcc(&member);
    // A Bcc address does not count as a To address, so the group stands in for the empty list. The
    // Subject line follows although no subject was set.
    message.setToGroup("undisclosed-recipients:;");
    EXPECT_TRUE(message.toString().contains("\r\nTo: undisclosed-recipients:;\r\nSubject: "));
}

// A group on the To line that ends in blanks is folded between its words, never before a
// blank: no line of blanks alone, and unfolding gives the group back byte for byte.
TEST(MimeMessage, AGroupEndingInBlanksFoldsBetweenWords)
{
    EmailAddress sender("s@example.com");
    // "To: " takes 4 columns, so these lengths give unfolded lines of 64 to 84 characters, on both
    // sides of the fold at 78.
    for (int length = 60; length <= 80; ++length) {
        for (int blanks = 1; blanks <= 3; ++blanks) {
            QString group;
            while (group.size() < length)
                group += "readers-of ";
            // Leaves room for ":;" and the blanks, so the group has exactly the wanted length: for
            // 60 with 3 blanks, 55 + 2 + 3. The cut may fall inside a word.
            group.truncate(length - blanks - 2);
            group += ":;" + QString(blanks, ' ');
            MimeText body("x");
            MimeMessage message(false);
            message.setContent(&body);
            message.setSender(&sender);
            message.setToGroup(group);
            message.setEncodedWordsWhenNeeded(true);
            const QByteArray bytes = message.toBytes();
            const QStringList lines = HeaderFolding::lines(bytes, "To");
            EXPECT_EQ(HeaderFolding::faults(lines).toStdString(), "") << bytes.toStdString();
            EXPECT_EQ(HeaderFolding::unfolded(lines), group) << bytes.toStdString();
        }
    }
}

TEST(MimeMessage, QEncodesBlankAndColonInNames)
{
    EmailAddress sender("s@example.com", "A b:c");
    MimeMessage message(true);
    message.setSender(&sender);
    message.setHeaderEncoding(MimePart::QuotedPrintableTransfer);
    // The Q encoding writes a blank as "_", and the colon, 3A in hex, as an escape.
    EXPECT_TRUE(message.toString().startsWith("From: =?utf-8?Q?A_b=3Ac?= <s@example.com>\r\n"));
}

// Outside text can neither end a header line nor change how an address list is read.
TEST(MimeMessage, KeepsInjectedTextInsideItsHeader)
{
    struct Case
    {
        QString name;
        QString subject;
        QString from;
        QString subjectLine;
    };
    // CR, LF and NUL each become one blank, so a CR LF leaves two: "Eve  Bcc:". The colon and the
    // "@" in that name then force the quotes. A subject is free text and gets the blanks but no
    // quotes.
    const Case cases[] = {
            {"Eve\r\nBcc: victim@example.com", "Hi\r\nBcc: victim@example.com",
             "From: \"Eve  Bcc: victim@example.com\" <s@example.com>",
             "Subject: Hi  Bcc: victim@example.com"},
            {QString("Nul") + QChar(0) + "Name", QString("A") + QChar(0) + "B\nC",
             "From: Nul Name <s@example.com>", "Subject: A B C"},
            {"Doe, John", "plain", "From: \"Doe, John\" <s@example.com>", "Subject: plain"},
            {"Say \"hi\" <x@y>", "s", "From: \"Say \\\"hi\\\" <x@y>\" <s@example.com>",
             "Subject: s"},
            {"News Desk", "s", "From: News Desk <s@example.com>", "Subject: s"},
    };
    for (const auto &c : cases) {
        EmailAddress sender("s@example.com", c.name);
        // An address is given the same treatment as a name: its line break turns into two blanks
        // between the angle brackets.
        EmailAddress to("t@example.com\r\nX-Injected: 1");
        MimeMessage message(true);
        message.setSender(&sender);
        message.addTo(&to);
        message.setSubject(c.subject);
        const QStringList lines = message.toString().split("\r\n");
        EXPECT_EQ(lines.at(0), c.from);
        EXPECT_EQ(lines.at(1), "To: <t@example.com  X-Injected: 1>");
        EXPECT_EQ(lines.at(2), c.subjectLine);
        for (const QString &line : lines) {
            EXPECT_FALSE(line.startsWith("Bcc:"));
            EXPECT_FALSE(line.startsWith("X-Injected"));
            EXPECT_FALSE(line.contains(QChar(0)));
        }
    }
}

TEST(MimeMessage, FoldsLongAddressListsBetweenAddresses)
{
    QList<EmailAddress *> people;
    MimeMessage message(true);
    EmailAddress sender("s@example.com");
    message.setSender(&sender);
    QStringList items;
    for (int i = 0; i < 1000; ++i) {
        people.append(new EmailAddress(QString("person%1@example.com").arg(i),
                                       QString::fromUtf8("P\xc3\xa9rson %1").arg(i)));
        message.addTo(people.last());
        message.addCc(people.last());
        // Each item starts with the blank that parts it from the field name or from the comma
        // before it, so joining them with "," gives the unfolded line.
        items.append(QString::fromUtf8(" P\xc3\xa9rson %1 <person%1@example.com>").arg(i));
    }
    const QString text = message.toString();
    for (const QString &line : text.split("\r\n"))
        EXPECT_LE(line.toUtf8().size(), 998);
    QString unfolded = text;
    // The comma stays at the end of the folded line and the next item's blank opens the
    // continuation, so taking out the CR LF alone restores the list.
    unfolded.replace(",\r\n ", ", ");
    EXPECT_TRUE(unfolded.contains("\r\nTo:" + items.join(",") + "\r\nCc:" + items.join(",")
                                  + "\r\nSubject: "));
    // Folds happen only when needed: a line is never cut while the next address still fits.
    const QStringList lines = text.split("\r\n");
    // With a three-digit number and its comma an item takes 37 octets, the accented letter
    // counting as two. A line that is folded just for lack of room therefore ends at more than 998
    // - 37 = 961 octets.
    EXPECT_GT(lines.at(1).toUtf8().size(), 950);
    // The message was given these pointers, so they are deleted only after it has been rendered
    // for the last time.
    qDeleteAll(people);

    EmailAddress a("a@example.com"), b("b@example.com");
    MimeMessage shortMessage(true);
    shortMessage.setSender(&sender);
    shortMessage.addTo(&a);
    shortMessage.addTo(&b);
    EXPECT_TRUE(shortMessage.toString().contains("\r\nTo: <a@example.com>, <b@example.com>\r\n"));
}

// The headers of the worked example stay as they were unless the builder asks for more.
TEST(MimeMessage, DateAndMessageIdOnlyWhenAsked)
{
    EmailAddress sender("sender@example.com", "News Desk");
    MimeMessage message(true);
    message.setSender(&sender);
    message.setSubject(caf);
    EXPECT_FALSE(message.toString().contains("Date:"));
    EXPECT_FALSE(message.toString().contains("Message-ID:"));

    const struct
    {
        // Seconds east of UTC: -12600 is three and a half hours west, written "-0330".
        int offsetSeconds;
        const char *line;
    } dates[] = {
            {3600, "Date: Thu, 17 Dec 2026 20:30:05 +0100\r\n"},
            {-12600, "Date: Thu, 17 Dec 2026 20:30:05 -0330\r\n"},
            {0, "Date: Thu, 17 Dec 2026 20:30:05 +0000\r\n"},
    };
    // One message is rendered again after each change and must show it, unlike a part, which keeps
    // its first text. The clock time stays 20:30:05 in all rows, since it is local to the offset;
    // just the zone at the end differs.
    for (const auto &d : dates) {
        message.setDate(
                QDateTime(QDate(2026, 12, 17), QTime(20, 30, 5), QTimeZone(d.offsetSeconds)));
        EXPECT_TRUE(message.toString().contains("\r\nSubject: " + caf + "\r\n" + d.line
                                                + "MIME-Version: 1.0\r\n"))
                << message.toString().toStdString();
    }
    message.setMessageId("abc@example.com");
    EXPECT_TRUE(message.toString().contains("\r\nMessage-ID: <abc@example.com>\r\nMIME-Version"));

    const struct
    {
        const char *address;
        const char *domain;
    } ids[] = {
            {"sender@example.com", "@example.com"},
            {"a@b@mail.example.org", "@mail.example.org"},
            {"x@caf\u00e9.example", "@xn--caf-dma.example"},
            {"no-domain", "@localhost"},
            {"x@bad domain>", "@localhost"},
            {"", "@localhost"},
    };
    QSet<QString> seen;
    for (const auto &c : ids) {
        // The domain is what follows the last "@", as the row with two of them shows, and is
        // turned into its ASCII form when it has other letters. With no domain, or one holding a
        // blank or ">", the id ends in "@localhost".
        const QString id = MimeMessage::newMessageId(QString::fromUtf8(c.address));
        EXPECT_TRUE(id.endsWith(c.domain)) << id.toStdString();
        EXPECT_TRUE(QRegularExpression("^[0-9a-z]+\\.[0-9a-f]{32}@").match(id).hasMatch())
                << id.toStdString();
        seen.insert(id);
    }
    // Three of the six rows end in "@localhost", so those ids can differ only in the part before
    // the "@".
    EXPECT_EQ(seen.size(), 6);
}

// With encoded words asked for, a mail program reads back exactly the names and subject given:
// non-ASCII text in encoded words of at most 75 characters, ASCII text as it stands, lines
// folded at 78 characters.
TEST(MimeMessage, EncodedWordsWhenNeededReadBackAsTyped)
{
    // The literals are split after some escapes because a hex escape takes in every hex digit that
    // follows: "\x9f" directly before "e" would be read as one longer number. The text mixes
    // characters of one to four bytes and ends in something that looks like an encoded word.
    const QString longSubject = QString::fromUtf8(
            "Gr\xc3\xbc\xc3\x9f"
            "e aus K\xc3\xb6ln \xe2\x80\x94 unsere Neuigkeiten f\xc3\xbcr den "
            "Fr\xc3\xbchling: Caf\xc3\xa9, Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
            "e und "
            "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e, mit \xf0\x9f\x8c\xb8 und mehr als "
            "achtzig Zeichen in einer Zeile_mit?Sonderzeichen=?utf-8?Q?x?=");
    const QString longAscii =
            "A plain subject that is long enough to be folded at a blank somewhere past the "
            "seventy-eighth column of its line";
    struct Case
    {
        MimePart::Encoding encoding;
        QString name;
        QString subject;
        QString fromLine; // the exact From line, when given
        QString subjectLine; // the exact Subject line, when given
    };
    // With words encoded on demand, the header encoding just chooses between B and Q; EightBit
    // gives Q. "a_b?c =x" stays as it is, since "=?" does not occur in it. "x =?utf-8?Q?hi?=" is
    // pure ASCII too, but a reader would decode it, so it is encoded, with "=" as =3D and "?" as
    // =3F. Rows without exact lines are judged by the report alone.
    const Case cases[] = {
            {MimePart::EightBit, QString::fromUtf8("Zo\xc3\xab \xc3\x9cnal"),
             QString::fromUtf8("Walk3 test \xe2\x80\x94 caf\xc3\xa9 news"),
             "From: =?utf-8?Q?Zo=C3=AB_=C3=9Cnal?= <s@example.com>",
             "Subject: =?utf-8?Q?Walk3_test_=E2=80=94_caf=C3=A9_news?="},
            {MimePart::Base64Transfer, QString::fromUtf8("Zo\xc3\xab \xc3\x9cnal"), caf,
             "From: =?utf-8?B?Wm/DqyDDnG5hbA==?= <s@example.com>",
             "Subject: =?utf-8?B?Q2Fmw6kgb2ZmZXI=?="},
            {MimePart::EightBit, "News Desk", "Spring news", "From: News Desk <s@example.com>",
             "Subject: Spring news"},
            {MimePart::EightBit, "Doe, John", "a_b?c =x", "From: \"Doe, John\" <s@example.com>",
             "Subject: a_b?c =x"},
            {MimePart::EightBit, QString::fromUtf8("\xc3\x89mile \"the (chef)\", Inc."),
             "x =?utf-8?Q?hi?=", QString(), "Subject: =?utf-8?Q?x_=3D=3Futf-8=3FQ=3Fhi=3F=3D?="},
            {MimePart::EightBit, "Reader", longSubject, QString(), QString()},
            {MimePart::Base64Transfer, "Reader", longSubject, QString(), QString()},
            {MimePart::EightBit, "Reader", longAscii, QString(), QString()},
            {MimePart::EightBit, longSubject.left(90), "s", QString(), QString()},
            {MimePart::EightBit, "Reader", QString::fromUtf8("Line\r\nBcc: x@example.com \xc3\xa9"),
             QString(), QString()},
    };
    for (const Case &c : cases) {
        EmailAddress sender("s@example.com", c.name);
        EmailAddress to("t@example.com", c.name);
        MimeText text("Hi");
        MimeMessage message(true);
        message.setHeaderEncoding(c.encoding);
        message.setEncodedWordsWhenNeeded(true);
        message.setSender(&sender);
        message.addTo(&to);
        message.setSubject(c.subject);
        message.addPart(&text);
        const QByteArray bytes = message.toBytes();
        const QStringList lines = QString::fromUtf8(bytes).split("\r\n");
        if (!c.fromLine.isEmpty()) {
            EXPECT_EQ(lines.at(0), c.fromLine);
        }
        if (!c.subjectLine.isEmpty()) {
            EXPECT_TRUE(lines.contains(c.subjectLine)) << bytes.toStdString();
        }

        const QJsonObject report = MailReport::ofBytes(bytes);
        ASSERT_FALSE(report.isEmpty());
        // A CR LF in the subject goes out as two blanks, so that is what comes back. The copy is
        // needed because replace changes the string in place and the case is const.
        const QString typed = QString(c.subject).replace("\r\n", "  ");
        EXPECT_EQ(report["subject"].toString(), typed) << bytes.toStdString();
        if (report["encoded_words"].toInt() > 0 && c.name.size() > 40) {
            // A name in several encoded words: Python's address parser puts a blank between
            // adjacent words, which RFC 2047 drops, so it is read by RFC 2047's rules.
            EXPECT_EQ(report["from_rfc2047"].toString().toStdString(),
                      (c.name + " <s@example.com>").toStdString());
        } else {
            EXPECT_EQ(report["from"].toArray().at(0).toArray().at(0).toString().toStdString(),
                      c.name.toStdString());
            EXPECT_EQ(report["to"].toArray().at(0).toArray().at(0).toString().toStdString(),
                      c.name.toStdString());
        }
        EXPECT_TRUE(report["defects"].toArray().isEmpty()) << bytes.toStdString();
        EXPECT_FALSE(report["non_ascii_header"].toBool());
        EXPECT_LE(report["longest_line"].toInt(), 78) << bytes.toStdString();
        EXPECT_LE(report["longest_word"].toInt(), 75) << bytes.toStdString();
    }
}

// Every RFC 5322 special in a display name makes it a quoted-string, "\" and the double quote
// escaped inside, whether the header lines are folded or written as they always were; a name
// that needs encoded words stays one.
TEST(MimeMessage, DisplayNamesWithSpecialsAreQuotedStrings)
{
    struct Case
    {
        QString name;
        QString written;
    };
    QList<Case> cases;
    // The backslash and the double quote are missing from this list because they are escaped
    // inside the quotes; the rows below give their exact form.
    for (const QChar special : QStringLiteral("()<>[]:;@,.")) {
        cases << Case {QStringLiteral("John Q%1 Public").arg(special),
                       QStringLiteral("\"John Q%1 Public\"").arg(special)};
    }
    cases << Case {"John Q\\ Public", "\"John Q\\\\ Public\""}
          << Case {"John Q\" Public", "\"John Q\\\" Public\""} << Case {".", "\".\""}
          << Case {"J.Public", "\"J.Public\""} << Case {"John Q Public", "John Q Public"}
          << Case {QString::fromUtf8("Jos\xc3\xa9 Q. Public"), "=?utf-8?Q?Jos=C3=A9_Q=2E_Public?="};
    for (const Case &c : cases) {
        for (const bool folded : {true, false}) {
            // Without folding, the default header encoding writes the name as it stands, so an
            // encoded word is expected in the folded form only.
            if (!folded && c.written.startsWith("=?"))
                continue;
            EmailAddress sender("s@example.com", c.name);
            EmailAddress other("o@example.com", "Other");
            MimeText body("x");
            MimeMessage message(false);
            message.setContent(&body);
            message.setEncodedWordsWhenNeeded(folded);
            message.setSender(&sender);
            message.addTo(&other);
            // The sender is a recipient as well, so the name is checked at the start of a field
            // and again after another address and its comma. The longest To line, with the encoded
            // name, has 76 characters, so no row is folded.
            message.addTo(&sender);
            message.setSubject("s");
            const QStringList lines = QString::fromUtf8(message.headerBytes()).split("\r\n");
            EXPECT_EQ(lines.at(0), "From: " + c.written + " <s@example.com>") << folded;
            EXPECT_EQ(lines.at(1), "To: Other <o@example.com>, " + c.written + " <s@example.com>")
                    << folded;
        }
    }
}

// A name and a subject of which one is longer than a header line, mostly with a long run of
// blanks, and whether it ends up as encoded words.
struct LongCase
{
    const char *label;
    QString name;
    QString subject;
    bool encodedName;
    bool encodedSubject;
};

QList<LongCase> longCases()
{
    const QString quoted = LongNames::quoted();
    const QString plain = LongNames::plain();
    // 990 blanks and the word after them still fit on one line: with "Smith" and its closing quote
    // that makes 996 octets, so a fold before the run is enough. 2000 blanks fit on no line, so
    // those rows expect encoded words. A quoted name may end in blanks because the closing quote
    // follows them; a subject that ends in blanks has nothing after them and must be encoded.
    const QString blanks(990, ' ');
    return {
            {"quoted name of 1000 characters", quoted, "s", false, false},
            {"plain name of 1000 characters", plain, "s", false, false},
            {"quoted name with 990 blanks", "Doe, John" + blanks + "Smith", "s", false, false},
            {"quoted name with 990 blanks after its first word", "Doe,J" + blanks + "Smith", "s",
             false, false},
            {"quoted name ending in 990 blanks", "Doe, John" + blanks, "s", false, false},
            {"quoted name with 2000 blanks", "Doe, John" + QString(2000, ' ') + "Smith", "s", true,
             false},
            {"990 blanks after the first word", "Reader", "Spring" + blanks + "news", false, false},
            {"990 blanks after a short first word", "Reader", "x" + blanks + "y z", false, false},
            {"990 blanks alone", "Reader", blanks, false, true},
            {"990 blanks at the start", "Reader", blanks + "Spring news", false, true},
            {"990 blanks at the end", "Reader", "x" + blanks, false, true},
            {"1000 blanks at the end", "Reader", "Spring news" + QString(1000, ' '), false, true},
            {"2000 blanks between words", "Reader", "Spring" + QString(2000, ' ') + "news", false,
             true},
    };
}

// No header line passes 998 octets: a quoted name folds inside its quotes, a long run of
// blanks folds before its first blank when a word follows it, and text without such a fold
// point goes out as encoded words. Folds stay at 78 wherever the text allows, and unfolding
// the plain text gives it back.
TEST(MimeMessage, NoHeaderLinePassesTheLineLimit)
{
    for (const LongCase &c : longCases()) {
        SCOPED_TRACE(c.label);
        EmailAddress sender("s@example.com", c.name);
        EmailAddress other("o@example.com", "Other");
        MimeText body("x");
        MimeMessage message(false);
        message.setContent(&body);
        message.setEncodedWordsWhenNeeded(true);
        message.setSender(&sender);
        message.addTo(&other);
        message.addTo(&sender);
        message.setSubject(c.subject);
        const QByteArray bytes = message.headerBytes();
        // Splitting at the line feed leaves the CR on each line, so 998 octets are counted as 999.
        for (const QByteArray &line : bytes.split('\n'))
            EXPECT_LE(line.size(), 999) << line.left(40).toStdString();
        for (const char *field : {"From", "To", "Subject"}) {
            // The header bytes end with the last field's CR LF. One more makes the blank line that
            // HeaderFolding::lines looks for.
            const QStringList lines = HeaderFolding::lines(bytes + "\r\n", field);
            EXPECT_EQ(HeaderFolding::faults(lines).toStdString(), "") << field;
        }
        const QString from = HeaderFolding::unfolded(HeaderFolding::lines(bytes + "\r\n", "From"));
        EXPECT_EQ(from.startsWith("=?utf-8?Q?"), c.encodedName) << from.toStdString();
        // A comma puts the name in quotes, and then the whole unfolded value is known. Encoded
        // names are left out here because their text is no longer the one given.
        if (!c.encodedName && c.name.contains(',')) {
            EXPECT_EQ(from, '"' + c.name + "\" <s@example.com>");
        }
        const QString subject =
                HeaderFolding::unfolded(HeaderFolding::lines(bytes + "\r\n", "Subject"));
        if (c.encodedSubject) {
            EXPECT_TRUE(subject.startsWith("=?utf-8?Q?")) << subject.toStdString();
        } else {
            EXPECT_EQ(subject, c.subject);
        }
    }
}

// A word followed by a run of blanks too long for any line with it is followed by the fold, so
// the run starts the continuation line; the line before it ends with that word.
TEST(MimeMessage, ALongRunOfBlanksStartsTheContinuationLine)
{
    EmailAddress sender("s@example.com", "Doe,J" + QString(990, ' ') + "Smith");
    MimeText body("x");
    MimeMessage message(false);
    message.setContent(&body);
    message.setEncodedWordsWhenNeeded(true);
    message.setSender(&sender);
    message.setSubject("x" + QString(990, ' ') + "y");
    const QStringList lines = QString::fromUtf8(message.headerBytes()).split("\r\n");
    // The continuation line holds 990 blanks and 6 more characters, 996 octets. The address would
    // add 16 to a line already far past 78, so it gets a line of its own. There is no recipient,
    // hence the bare "To:".
    EXPECT_EQ(lines.mid(0, 6),
              (QStringList {"From: \"Doe,J", QString(990, ' ') + "Smith\"", " <s@example.com>",
                            "To:", "Subject: x", QString(990, ' ') + "y"}));
}

// Random header text: words of letters, digits, the other printable ASCII signs, non-ASCII
// letters and "=?", parted by blanks; now and then a long word or a long run of blanks.
struct HeaderTextMaker
{
    // All the methods draw from this one state, so adding, removing or moving a call to next
    // changes all text generated after it.
    quint32 seed;

    // Gives a number from 0 to n - 1; n must be above 0, because it is the divisor. The product
    // wraps at 32 bits, and the lowest 8 bits are dropped because they repeat after short periods
    // in a generator of this kind.
    int next(int n)
    {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(n));
    }

    // Adds words and runs of blanks until there is enough, then cuts to exactly the given length;
    // 0 gives an empty string. The cut can fall inside a word or a run, so a text may end in
    // blanks.
    QString text(int length)
    {
        static const QString signs = QStringLiteral("!#$%&'*+-/=?^_`{|}~()<>[]:;@\\,.\"");
        static const QStringList others = {"=?", QString::fromUtf8("\xc3\xa9"),
                                           QString::fromUtf8("\xe6\x97\xa5"),
                                           QString::fromUtf8("\xf0\x9f\x8c\xb8")};
        QString out;
        while (out.size() < length) {
            // One word in twelve has at least 60 to 89 characters, around the 76 from which a word
            // no longer fits on a folded line; the others start from 1 to 12.
            const int wordLength = next(12) == 0 ? 60 + next(30) : 1 + next(12);
            for (int i = 0; i < wordLength; ++i) {
                // Of 100 draws, 2 give a sign or one of the four other strings, 58 a small letter,
                // 20 a capital and 20 a digit. Signs are rare so that many names need neither
                // quotes nor encoding.
                const int kind = next(100);
                if (kind < 2) {
                    // One index runs over both lists: numbers below signs.size() pick a sign, and
                    // the rest, less that size, pick one of the other strings.
                    const int sign = next(signs.size() + others.size());
                    out += sign < signs.size() ? QString(signs.at(sign))
                                               : others.at(sign - signs.size());
                } else if (kind < 60) {
                    out += QChar('a' + next(26));
                } else if (kind < 80) {
                    out += QChar('A' + next(26));
                } else {
                    out += QChar('0' + next(10));
                }
            }
            const int run = next(30);
            const int longRun = next(2) ? 950 + next(100) : 30 + next(920);
            // One gap in thirty is a long run, half of those 950 to 1049 blanks and half 30 to
            // 949. Three in thirty have 2 to 5 blanks, and the rest have one.
            out += QString(run == 0 ? longRun : run < 4 ? 2 + next(4) : 1, ' ');
        }
        out.truncate(length);
        return out;
    }

    // Now and then text of the forms near the line limit: a run of blanks about a line long
    // at the start, after the first word or at the end, or text about a line long.
    QString nearTheLimit(const QString &sign)
    {
        // 980 to 1019 blanks, so the run alone may be under or over the 998 octets of a line.
        const QString run(980 + next(40), ' ');
        switch (next(4)) {
        case 0:
            return run + text(1 + next(20));
        case 1:
            // Trimmed so that the sign stands directly after the first word and the long run
            // follows it.
            return text(1 + next(8)).trimmed() + sign + run + text(next(20));
        case 2:
            return text(1 + next(20)) + sign + run;
        default:
            return sign + text(900 + next(200));
        }
    }

    QString name()
    {
        // Of nine draws, one gives an empty name, five give 1 to 40 characters, two give 40 to
        // 1039, and one gives a form near the limit. There the "," forces quotes, while "." makes
        // a name with a full stop.
        const int size = next(9);
        if (size == 8)
            return nearTheLimit(next(2) ? "," : ".");
        return text(size == 0 ? 0 : size < 6 ? 1 + next(40) : 40 + next(1000));
    }

    QString subject()
    {
        // Of seven draws, one gives an empty subject, three give 1 to 100 characters, two give 100
        // to 1199, and one gives a form near the limit without an added sign.
        const int size = next(7);
        if (size == 6)
            return nearTheLimit(QString());
        return text(size == 0 ? 0 : size < 4 ? 1 + next(100) : 100 + next(1100));
    }
};

// Outside display names with a bare full stop and header lines past 998 octets, every message
// keeps the bytes of the earlier writer (a frozen copy of it), folded or written as they always
// were, in each header encoding; inside them, every folded line keeps to the limit and every
// name with a full stop is a quoted-string or encoded words.
TEST(MimeMessage, HeadersOutsideTheFaultKeepTheirBytes)
{
    HeaderTextMaker maker {20261217};
    // Folded headers need no row for quoted-printable, because EightBit already gives Q words
    // there. The unfolded form treats the three encodings differently, so it has a row for each.
    const struct
    {
        bool folded;
        MimePart::Encoding encoding;
    } modes[] = {{true, MimePart::EightBit},
                 {true, MimePart::Base64Transfer},
                 {false, MimePart::EightBit},
                 {false, MimePart::QuotedPrintableTransfer},
                 {false, MimePart::Base64Transfer}};
    int same = 0, sameLong = 0, mended = 0;
    for (int round = 0; round < 3000; ++round) {
        const auto &mode = modes[round % 5];
        // The message holds plain pointers to the addresses. Owning them through unique_ptr keeps
        // each one in place when the vector grows, and being declared before the message, the
        // vector outlives it.
        std::vector<std::unique_ptr<EmailAddress>> people;
        people.emplace_back(new EmailAddress("s@example.com", maker.name()));
        MimeText body("x");
        MimeMessage message(false);
        message.setContent(&body);
        message.setEncodedWordsWhenNeeded(mode.folded);
        message.setHeaderEncoding(mode.encoding);
        message.setSender(people.back().get());
        // 0 to 3 To addresses and 0 to 2 Cc addresses; the loop gives the first ones to To.
        const int to = maker.next(4), cc = maker.next(3);
        for (int i = 0; i < to + cc; ++i) {
            people.emplace_back(new EmailAddress(QString("r%1@example.com").arg(i), maker.name()));
            message.addRecipient(people.back().get(),
                                 i < to ? MimeMessage::ToRecipient : MimeMessage::CcRecipient);
        }
        // A group matters only without To addresses. About half of these rounds leave it empty,
        // which gives the bare "To:" line.
        if (to == 0)
            message.setToGroup(maker.next(2) ? "undisclosed-recipients:;" : QString());
        message.setSubject(maker.subject());

        const QString earlier = EarlierHeaderWriter::headerLines(message);
        const QByteArray now = message.headerBytes();
        bool bareStop = false;
        for (const auto &person : people)
            bareStop |= EarlierHeaderWriter::writesNameBareWithPeriod(message, person->getName());
        int longest = 0;
        for (const QString &line : earlier.split("\r\n"))
            longest = qMax(longest, line.toUtf8().size());
        const std::string trace = earlier.toStdString() + "\n----\n" + now.toStdString();
        // A name written bare with a full stop may change in any mode. Length excuses a change
        // only in folded mode: an unfolded header with a line over 998 octets still has to match
        // byte for byte.
        if (!bareStop && (!mode.folded || longest <= 998)) {
            // The header bytes go on to the MIME-Version line, which EarlierHeaderWriter does not
            // write, so it is added here. No date or message id is set, so nothing stands between
            // it and the subject.
            EXPECT_EQ(now, (earlier + "MIME-Version: 1.0\r\n").toUtf8()) << trace;
            ++same;
            sameLong += longest > 78 ? 1 : 0;
            continue;
        }
        ++mended;
        if (mode.folded) {
            for (const QByteArray &line : now.split('\n'))
                EXPECT_LE(line.size(), 999) << trace;
        }
        for (const auto &person : people) {
            const QString name = MimeHeaderText::singleLine(person->getName());
            // (A name near the limit may be folded inside its quotes now.)
            if (EarlierHeaderWriter::writesNameBareWithPeriod(message, name)
                && (!mode.folded || name.size() < 900)) {
                // Works on a copy, as replace changes the array in place. Joining the folded lines
                // first lets the quoted name be found even when a fold fell at one of its blanks;
                // the closing quote and " <" tie the match to a display name.
                EXPECT_TRUE(QByteArray(now)
                                    .replace("\r\n ", " ")
                                    .contains(('"' + MimeHeaderText::quotedContent(name) + "\" <")
                                                      .toUtf8()))
                        << trace;
            }
        }
    }
    // Both kinds are well represented, long lines among those kept.
    EXPECT_GT(same, 2000);
    EXPECT_GT(sameLong, 1200);
    EXPECT_GT(mended, 300);
}

TEST(MimeMultiPart, BoundariesAreUnpredictable)
{
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        MimeMultiPart part;
        EXPECT_EQ(part.getBoundary().size(), 32);
        seen.insert(part.getBoundary());
    }
    EXPECT_EQ(seen.size(), 1000);
}

TEST(MimeMultiPart, FramesEveryPartAndKeepsTheBoundaryOnTypeChange)
{
    MimeMultiPart multi(MimeMultiPart::MixedParts);
    const QString b = multi.getBoundary();
    // The new type must show in the Content-Type line, while the boundary drawn at construction
    // stays the same.
    multi.setMimeType(MimeMultiPart::AlternativeParts);
    EXPECT_EQ(multi.getBoundary(), b);
    MimeText one("1"), two("2");
    multi.addPart(&one);
    multi.addPart(&two);
    const QString part1 = one.toString();
    const QString part2 = two.toString();
    // Each rendered part brings its own final CR LF, so the next boundary line follows it
    // directly. A blank line comes after the closing boundary.
    EXPECT_EQ(multi.toString(),
              "Content-Type: multipart/alternative; boundary=" + b
                      + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n--" + b + "\r\n" + part1 + "--"
                      + b + "\r\n" + part2 + "--" + b + "--\r\n\r\n");
}

} // namespace
