/*
 * Runs openssl to fill a temporary directory with a CA, two certificates signed by it and a
 * self-signed one, and publishes their paths. The first get() does all the work and later calls
 * reuse the result. Signing reads the ca.pem and ca.key that the first command writes, so the
 * order is fixed. The first failing command skips the rest, and the constructor then leaves caFile
 * empty as the sign of failure.
 */
#include "TestCertificates.h"

#include "TestEnvironment.h"

#include <string>

namespace {

const std::string newKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

bool sh(const std::string &dir, const std::string &command)
{
    return TestEnvironment::run("cd '" + dir + "' && " + command + " >/dev/null 2>&1") == 0;
}

bool signedBy(const std::string &dir, const std::string &name, const std::string &san)
{
    // By default openssl x509 -req drops the extensions of a request, so the alternative name is
    // supplied at signing through this file.
    TestEnvironment::writeFile(dir + "/" + name + ".ext", "subjectAltName=" + san + "\n");
    return sh(dir,
              "openssl req" + newKey + " -keyout " + name + ".key -out " + name
                      + ".csr -subj /CN=" + name)
            && sh(dir,
                  "openssl x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key"
                          + " -CAcreateserial -days 2 -out " + name + ".pem -extfile " + name
                          + ".ext");
}

} // namespace

const TestCertificates &TestCertificates::get()
{
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    const QString dir = QString::fromStdString(TestEnvironment::makeTempDir("certs"));
    if (!make(dir))
        caFile.clear();
}

bool TestCertificates::make(const QString &qdir)
{
    const std::string dir = qdir.toStdString();
    const bool ok =
            sh(dir,
               "openssl req -x509" + newKey
                       + " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Postwright Test CA'"
                       + " -addext basicConstraints=critical,CA:TRUE"
                       + " -addext keyUsage=critical,keyCertSign,cRLSign")
            && signedBy(dir, "server", "DNS:localhost,IP:127.0.0.1")
            && signedBy(dir, "wrongname", "DNS:wrong.example")
            && sh(dir,
                  "openssl req -x509" + newKey
                          + " -keyout self.key -out self.pem -days 2 -subj /CN=localhost"
                          + " -addext subjectAltName=DNS:localhost,IP:127.0.0.1");
    // The paths are set even when a command failed. Only caFile is cleared afterwards, so check
    // that one before using the others.
    caFile = qdir + "/ca.pem";
    serverCert = qdir + "/server.pem";
    serverKey = qdir + "/server.key";
    selfSignedCert = qdir + "/self.pem";
    selfSignedKey = qdir + "/self.key";
    wrongNameCert = qdir + "/wrongname.pem";
    wrongNameKey = qdir + "/wrongname.key";
    return ok;
}
