/*
 * Checks the quoted-printable encoder and decoder and the formatter that folds encoded text into
 * lines. Tables of cases fix the rules for single bytes and for line breaks. Generated bodies then
 * check the line limit, the way back to the bytes, and that the byte encoders agree with encoding
 * first and folding afterwards.
 */
#include "MimeContentFormatter.h"
#include "QuotedPrintable.h"

#include <gtest/gtest.h>

namespace {

struct EncodeCase
{
    QByteArray bytes;
    QString text;
};

TEST(QuotedPrintable, EncodesEveryByteClass)
{
    // Line feeds, carriage returns and tabs are escaped as well, so encoded text has no line
    // breaks of its own. The explicit length 3 keeps the NUL in "a\0b", where the plain
    // constructor would stop.
    const EncodeCase cases[] = {
            {QByteArray(), QString()},
            {QByteArray("H\xc3\xa9 = 1\n"), QStringLiteral("H=C3=A9 =3D 1=0A")},
            {QByteArray("="), QStringLiteral("=3D")},
            {QByteArray("\x7f"), QStringLiteral("=7F")},
            {QByteArray("\xff"), QStringLiteral("=FF")},
            {QByteArray("trailing "), QStringLiteral("trailing ")},
            {QByteArray("\t\r\n", 3), QStringLiteral("=09=0D=0A")},
            {QByteArray("a\0b", 3), QStringLiteral("a=00b")},
            {QByteArray(" ~"), QStringLiteral(" ~")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuotedPrintable::encode(c.bytes), c.text) << c.text.toStdString();
}

TEST(QuotedPrintable, DecodesEscapesAndKeepsWhatIsNoEscape)
{
    // Lower-case hex digits are accepted and "=" before a line break vanishes with it, while "=zz"
    // and a final "=" stay as typed.
    const EncodeCase cases[] = {
            {QByteArray("="), QStringLiteral("=3D")},
            {QByteArray("ABC"), QStringLiteral("A=42C")},
            {QByteArray("H\xc3\xa9"), QStringLiteral("H=C3=a9")},
            {QByteArray("abcdef"), QStringLiteral("abc=\r\ndef")},
            {QByteArray("a=zz"), QStringLiteral("a=zz")},
            {QByteArray("end="), QStringLiteral("end=")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuotedPrintable::decode(c.text), c.bytes) << c.text.toStdString();
}

struct FoldCase
{
    bool quotedPrintable;
    int maxLength;
    QString input;
    QString output;
};

TEST(MimeContentFormatter, FoldsByBothRules)
{
    const QString paragraph =
            QuotedPrintable::encode(QByteArray("<p>Caf\xc3\xa9 & cr\xc3\xa8me</p>\n"));
    // In quoted-printable the limit includes the closing "=", so limit 10 leaves 9 characters.
    // "abcdef=C3" is just 9 and stays whole; in "abcdefg=C3xyz" the escape would end in column 10,
    // so it moves to the next line. Base64 text is cut at the full limit without a mark. A line
    // feed in the input restarts the count.
    const FoldCase cases[] = {
            {true, 10, "abcdefghijklmn", "abcdefghi=\r\njklmn"},
            {true, 10, "abcdefg=C3xyz", "abcdefg=\r\n=C3xyz"},
            {true, 10, "abcdef=C3xyz", "abcdef=C3=\r\nxyz"},
            {true, 10, "abcdefghi.xy", "abcdefghi=\r\n.xy"},
            {false, 4, "ABCDEFGHIJ", "ABCD\r\nEFGH\r\nIJ"},
            {true, 76, paragraph, "<p>Caf=C3=A9 & cr=C3=A8me</p>=0A"},
            {false, 76, "", ""},
            {true, 76, "", ""},
            {false, 76, QString(76, 'x'), QString(76, 'x')},
            {false, 76, QString(77, 'x'), QString(76, 'x') + "\r\nx"},
            {true, 76, QString(75, 'x'), QString(75, 'x')},
            {true, 76, QString(76, 'x'), QString(75, 'x') + "=\r\nx"},
            {true, 10, ".abc.def", ".abc.def"},
            {true, 10, "abc\nabcdefghij", "abc\nabcdefghi=\r\nj"},
    };
    for (const auto &c : cases) {
        MimeContentFormatter formatter(c.maxLength);
        EXPECT_EQ(formatter.format(c.input, c.quotedPrintable), c.output) << c.input.toStdString();
    }
}

TEST(MimeContentFormatter, NoQuotedPrintableLineIsLongerThanTheLimit)
{
    QByteArray bytes;
    // 7 shares no factor with 256, so any 256 steps in a row go through all byte values.
    for (int i = 0; i < 2000; ++i)
        bytes.append(char(i * 7 % 256));
    MimeContentFormatter formatter(76);
    const QStringList lines = formatter.format(QuotedPrintable::encode(bytes), true).split("\r\n");
    for (const QString &line : lines)
        EXPECT_LE(line.size(), 76);
    QString joined = lines.join("\r\n");
    EXPECT_EQ(QuotedPrintable::decode(joined), bytes);
}

// Varied bodies: every byte value, blanks and escapes at every place of a line, full stops
// after soft line breaks, long runs, and noise.
QList<QByteArray> variedBodies()
{
    QList<QByteArray> bodies = {
            QByteArray(),         QByteArray("."),      QByteArray(".hidden\n.\n..x"),
            QByteArray(200, '.'), QByteArray(300, '='), QByteArray(150, ' ')};
    QByteArray every;
    for (int i = 0; i < 256; ++i)
        every.append(char(i));
    bodies << every;
    // The fixed seed gives the same bodies on every run.
    quint32 seed = 12345;
    const char alphabet[] = "ab.= \t\r\n\xc3\xa9\x00\xff";
    for (int n = 0; n < 300; n += 7) {
        QByteArray body;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Minus 1 leaves out the literal's closing NUL, while the \x00 written inside it
            // remains a choice.
            body.append(alphabet[(seed >> 16) % (sizeof alphabet - 1)]);
        }
        bodies << body;
    }
    return bodies;
}

// The one-pass byte encoders give exactly the lines of encoding, then folding the text.
TEST(MimeContentFormatter, FoldsRawBytesExactlyAsTheTextFormatter)
{
    const QList<QByteArray> bodies = variedBodies();
    // Limits under 4 have no room for an escape and its "="; there the two ways must still agree.
    for (const int maxLength : {76, 10, 5, 4, 3, 1, 0, -1}) {
        MimeContentFormatter formatter(maxLength);
        for (const QByteArray &body : bodies) {
            SCOPED_TRACE(std::to_string(maxLength) + " " + body.toHex().toStdString());
            const QString qp = formatter.format(QuotedPrintable::encode(body), true);
            EXPECT_EQ(formatter.quotedPrintableLines(body), qp.toLatin1());
            const QString b64 = formatter.format(QString::fromLatin1(body.toBase64()), false);
            EXPECT_EQ(formatter.base64Lines(body), b64.toLatin1());
        }
    }
}

} // namespace
