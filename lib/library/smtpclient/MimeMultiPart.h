/*
 * Joins child parts into one multipart body. Parts are added first and must still exist when
 * prepare() runs, because it renders each of them again.
 */
#pragma once

#include "MimePart.h"

#include <QList>

// A part made of other parts between boundary lines. The parts are not owned.
class MimeMultiPart : public MimePart
{
    Q_OBJECT
public:
    // The values index the table of type names, so both must keep the same order.
    enum MultiPartType {
        MixedParts = 0,
        DigestParts = 1,
        AlternativeParts = 2,
        RelatedParts = 3,
        ReportParts = 4,
        SignedParts = 5,
        EncryptedParts = 6
    };

    explicit MimeMultiPart(MultiPartType type = RelatedParts);
    ~MimeMultiPart() override;

    void addPart(MimePart *part);
    const QList<MimePart *> &getParts() const;
    void setMimeType(MultiPartType type);
    MultiPartType getMimeType() const;
    QString getBoundary() const;

    void prepare() override;

private:
    static QString makeBoundary();

    QList<MimePart *> parts;
    MultiPartType mimeType;
};
