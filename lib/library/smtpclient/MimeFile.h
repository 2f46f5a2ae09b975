#pragma once

#include "MimePart.h"

class QFile;

// A part whose body is a file's bytes (read when the part is rendered) or given bytes.
class MimeFile : public MimePart
{
    Q_OBJECT
public:
    // Takes ownership of the file.
    explicit MimeFile(QFile *file);
    MimeFile(const QByteArray &stream, const QString &fileName);
    ~MimeFile() override;

    void prepare() override;

protected:
    QFile *file;
};
