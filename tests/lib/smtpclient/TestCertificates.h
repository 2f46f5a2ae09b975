#pragma once

#include <QString>

// Certificates made with the openssl command for this test process: a test CA, a server
// certificate it signed for localhost and 127.0.0.1, a self-signed one, and one the CA
// signed for another name.
class TestCertificates
{
public:
    static const TestCertificates &get();

    QString caFile;
    QString serverCert;
    QString serverKey;
    QString selfSignedCert;
    QString selfSignedKey;
    QString wrongNameCert;
    QString wrongNameKey;

private:
    TestCertificates();
    bool make(const QString &dir);
};
