#include "MimeMessage.h"
#include "EmailAddress.h"
#include "HeaderFolding.h"
#include "MailReport.h"
#include "MimeAttachment.h"
#include "MimeFile.h"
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

const QString caf = QStringLiteral("Caf\u00e9 offer");

QString boundaryOf(MimeMessage &message)
{
    return static_cast<MimeMultiPart *>(message.getContent())->getBoundary();
}

struct HeaderCase
{
    MimePart::Encoding encoding;
    QString from;
    QString to;
    QString subject;
};

TEST(MimeMessage, RendersTheWorkedExampleInEveryHeaderEncoding)
{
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
        QFile out(dir + "/logo.png");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(hundred);
    }
    const QString b64 = QString::fromLatin1(hundred.toBase64());
    ASSERT_EQ(b64.size(), 136);

    MimeText text("Hi");
    MimeAttachment attachment(QByteArray("abc"), "a.txt");
    MimeInlineFile inlineFile(new QFile(dir + "/logo.png"));
    inlineFile.setContentType("image/png");
    inlineFile.setContentId("logo");
    inlineFile.addHeaderLine("X-Extra: 1");
    MimeFile missing(new QFile(dir + "/missing.bin"));
    MimeText seven(QString::fromUtf8("ascii\xc3\xa9 only"));
    seven.setEncoding(MimePart::SevenBit);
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
        MimeFile eight(body, "b.bin"), seven(body, "b.bin");
        eight.setEncoding(MimePart::EightBit);
        seven.setEncoding(MimePart::SevenBit);
        const QByteArray head = "Content-Type: application/octet-stream; name=\"b.bin\"\r\n"
                                "Content-Transfer-Encoding: ";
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
    for (int n = 1; n < 300000; n = n * 3 + 1) {
        QString text;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Mostly ASCII, with two-, three-byte characters and surrogates of either half.
            const ushort kinds[] = {ushort(0x20 + (seed >> 24) % 0x5F), ushort(0x80 + (seed >> 20)),
                                    ushort(0x800 + (seed >> 16)), ushort(0xD800 + (seed >> 21))};
            text += QChar(kinds[(seed >> 8) % 4]);
        }
        texts << text;
    }
    for (const QString &text : texts) {
        MimeText part(text);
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
    message.addRecipient(&bcc, static_cast<MimeMessage::RecipientType>(7));
    message.setSubject("S");
    const QStringList lines = message.toString().split("\r\n");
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
    message.setToGroup("undisclosed-recipients:;");
    EXPECT_TRUE(message.toString().contains("\r\nTo: undisclosed-recipients:;\r\nSubject: "));
}

// A group on the To line that ends in blanks is folded between its words, never before a
// blank: no line of blanks alone, and unfolding gives the group back byte for byte.
TEST(MimeMessage, AGroupEndingInBlanksFoldsBetweenWords)
{
    EmailAddress sender("s@example.com");
    for (int length = 60; length <= 80; ++length) {
        for (int blanks = 1; blanks <= 3; ++blanks) {
            QString group;
            while (group.size() < length)
                group += "readers-of ";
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
        items.append(QString::fromUtf8(" P\xc3\xa9rson %1 <person%1@example.com>").arg(i));
    }
    const QString text = message.toString();
    for (const QString &line : text.split("\r\n"))
        EXPECT_LE(line.toUtf8().size(), 998);
    QString unfolded = text;
    unfolded.replace(",\r\n ", ", ");
    EXPECT_TRUE(unfolded.contains("\r\nTo:" + items.join(",") + "\r\nCc:" + items.join(",")
                                  + "\r\nSubject: "));
    // Folds happen only when needed: a line is never cut while the next address still fits.
    const QStringList lines = text.split("\r\n");
    EXPECT_GT(lines.at(1).toUtf8().size(), 950);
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
        int offsetSeconds;
        const char *line;
    } dates[] = {
            {3600, "Date: Thu, 17 Dec 2026 20:30:05 +0100\r\n"},
            {-12600, "Date: Thu, 17 Dec 2026 20:30:05 -0330\r\n"},
            {0, "Date: Thu, 17 Dec 2026 20:30:05 +0000\r\n"},
    };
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
        const QString id = MimeMessage::newMessageId(QString::fromUtf8(c.address));
        EXPECT_TRUE(id.endsWith(c.domain)) << id.toStdString();
        EXPECT_TRUE(QRegularExpression("^[0-9a-z]+\\.[0-9a-f]{32}@").match(id).hasMatch())
                << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 6);
}

// With encoded words asked for, a mail program reads back exactly the names and subject given:
// non-ASCII text in encoded words of at most 75 characters, ASCII text as it stands, lines
// folded at 78 characters.
TEST(MimeMessage, EncodedWordsWhenNeededReadBackAsTyped)
{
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
    multi.setMimeType(MimeMultiPart::AlternativeParts);
    EXPECT_EQ(multi.getBoundary(), b);
    MimeText one("1"), two("2");
    multi.addPart(&one);
    multi.addPart(&two);
    const QString part1 = one.toString();
    const QString part2 = two.toString();
    EXPECT_EQ(multi.toString(),
              "Content-Type: multipart/alternative; boundary=" + b
                      + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n--" + b + "\r\n" + part1 + "--"
                      + b + "\r\n" + part2 + "--" + b + "--\r\n\r\n");
}

} // namespace
