/*
 * Supplies a part's body from a file or from bytes given at construction, sent as Base64 by
 * default. With a file, each prepare() reads it afresh before MimePart renders the content.
 */
#include "MimeFile.h"

#include <QFile>
#include <QFileInfo>

MimeFile::MimeFile(QFile *file)
    : file(file)
{
    contentType = QStringLiteral("application/octet-stream");
    encoding = Base64Transfer;
    if (file)
        contentName = QFileInfo(file->fileName()).fileName();
}

MimeFile::MimeFile(const QByteArray &stream, const QString &fileName)
    : file(nullptr)
{
    contentType = QStringLiteral("application/octet-stream");
    encoding = Base64Transfer;
    contentName = fileName;
    content = stream;
}

MimeFile::~MimeFile()
{
    delete file;
}

void MimeFile::prepare()
{
    if (file) {
        // An unreadable file gives an empty body; rendering itself cannot fail.
        content.clear();
        // The file must be closed beforehand, since open() fails on an open one.
        if (file->open(QIODevice::ReadOnly)) {
            content = file->readAll();
            file->close();
        }
    }
    MimePart::prepare();
}
