#pragma once

#include "MimeFile.h"

// A file shown inside the message body, referred to by its content id.
class MimeInlineFile : public MimeFile
{
public:
    explicit MimeInlineFile(QFile *file);
    ~MimeInlineFile() override;

    void prepare() override;
};
