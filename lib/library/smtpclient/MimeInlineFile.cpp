/*
 * Adds an inline disposition header line, then leaves loading the body to MimeFile.
 */
#include "MimeInlineFile.h"

MimeInlineFile::MimeInlineFile(QFile *file)
    : MimeFile(file)
{ }

MimeInlineFile::~MimeInlineFile() = default;

void MimeInlineFile::prepare()
{
    header += QLatin1String("Content-Disposition: inline\r\n");
    MimeFile::prepare();
}
