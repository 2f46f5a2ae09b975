/*
 * Keeps its HTML in the inherited text field, labels it text/html and leaves the preparation to
 * MimeText.
 */
#include "MimeHtml.h"

MimeHtml::MimeHtml(const QString &html)
    : MimeText(html)
{
    contentType = QStringLiteral("text/html");
}

MimeHtml::~MimeHtml() = default;

void MimeHtml::setHtml(const QString &html)
{
    text = html;
}

QString MimeHtml::getHtml() const
{
    return text;
}

void MimeHtml::prepare()
{
    MimeText::prepare();
}
