#pragma once

#include "MimeText.h"

// An HTML part; its HTML is the text of the underlying text part.
class MimeHtml : public MimeText
{
    Q_OBJECT
public:
    explicit MimeHtml(const QString &html = QString());
    ~MimeHtml() override;

    void setHtml(const QString &html);
    QString getHtml() const;

    void prepare() override;
};
