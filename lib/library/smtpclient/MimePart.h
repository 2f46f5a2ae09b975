#pragma once

#include "MimeContentFormatter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// One body part: its header lines, transfer encoding and folded body, rendered once.
class MimePart : public QObject
{
    Q_OBJECT
public:
    enum Encoding { SevenBit = 0, EightBit = 1, Base64Transfer = 2, QuotedPrintableTransfer = 3 };

    MimePart();
    ~MimePart() override;

    void setContent(const QByteArray &content);
    QByteArray getContent() const;
    void setHeader(const QString &header);
    QString getHeader() const;
    void addHeaderLine(const QString &line);
    void setContentId(const QString &id);
    QString getContentId() const;
    void setContentName(const QString &name);
    QString getContentName() const;
    void setContentType(const QString &type);
    QString getContentType() const;
    void setCharset(const QString &charset);
    QString getCharset() const;
    void setEncoding(Encoding encoding);
    Encoding getEncoding() const;
    MimeContentFormatter &getContentFormatter();

    // The rendered text; renders first when not yet done.
    virtual QString toString();
    // The same as UTF-8 bytes, as the message carries them.
    QByteArray toBytes();
    // Renders the part afresh from its current fields.
    virtual void prepare();

protected:
    QString header;
    QByteArray content;
    QString contentId;
    QString contentName;
    QString contentType;
    QString charset;
    QString boundary;
    Encoding encoding;
    QByteArray renderedBytes;
    bool prepared;
    MimeContentFormatter formatter;

private:
    QString headerLines() const;
    void appendBody(QByteArray &out) const;
};
