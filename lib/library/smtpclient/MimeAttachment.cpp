/*
 * Adds an attachment disposition line to the header, then lets MimeFile load the body and continue
 * the preparation.
 */
#include "MimeAttachment.h"

MimeAttachment::MimeAttachment(QFile *file)
    : MimeFile(file)
{ }

MimeAttachment::MimeAttachment(const QByteArray &stream, const QString &fileName)
    : MimeFile(stream, fileName)
{ }

MimeAttachment::~MimeAttachment() = default;

void MimeAttachment::prepare()
{
    header += QLatin1String("Content-disposition: attachment\r\n");
    MimeFile::prepare();
}
