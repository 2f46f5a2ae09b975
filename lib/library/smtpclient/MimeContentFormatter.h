#pragma once

#include <QObject>
#include <QString>

// Folds an encoded body into lines of at most maxLength characters.
class MimeContentFormatter : public QObject
{
    Q_OBJECT
public:
    explicit MimeContentFormatter(int maxLength = 76);

    QString format(const QString &content, bool quotedPrintable = false) const;

    void setMaxLength(int length);
    int getMaxLength() const;

private:
    QString formatBase64(const QString &content) const;
    QString formatQuotedPrintable(const QString &content) const;

    int maxLength;
};
