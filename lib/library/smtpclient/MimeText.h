#pragma once

#include "MimePart.h"

// A plain-text part; its text is sent as UTF-8.
class MimeText : public MimePart
{
public:
    explicit MimeText(const QString &text = QString());
    ~MimeText() override;

    void setText(const QString &text);
    QString getText() const;

    void prepare() override;

protected:
    QString text;
};
