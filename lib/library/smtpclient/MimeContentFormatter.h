#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Folds an encoded body into lines of at most maxLength characters.
class MimeContentFormatter : public QObject
{
    Q_OBJECT
public:
    explicit MimeContentFormatter(int maxLength = 76);

    QString format(const QString &content, bool quotedPrintable = false) const;

    // The same lines as format() gives for the encoded bytes, made in one pass straight
    // from the raw bytes into bytes.
    QByteArray quotedPrintableLines(const QByteArray &bytes) const;
    QByteArray base64Lines(const QByteArray &bytes) const;
    // The same, appended to out.
    void appendQuotedPrintableLines(const QByteArray &bytes, QByteArray &out) const;
    void appendBase64Lines(const QByteArray &bytes, QByteArray &out) const;

    void setMaxLength(int length);
    int getMaxLength() const;

private:
    QString formatBase64(const QString &content) const;
    QString formatQuotedPrintable(const QString &content) const;

    int maxLength;
};
