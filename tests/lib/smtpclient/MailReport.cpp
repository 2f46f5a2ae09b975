/*
 * Runs a Python script over message files and parses each non-empty line of its output as a JSON
 * object; ofBytes puts one message into a temporary file and reads it the same way.
 */
#include "MailReport.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

std::vector<QJsonObject> MailReport::read(const QStringList &files)
{
    QProcess python;
    python.start("/usr/bin/python3",
                 QStringList {QString::fromStdString(TestEnvironment::sourceDir())
                              + "/tests/peers/mail_report.py"}
                         + files);
    std::vector<QJsonObject> reports;
    // A run past 60 seconds gives an empty vector, which ofBytes turns into an empty object.
    if (!python.waitForFinished(60000))
        return reports;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            reports.push_back(QJsonDocument::fromJson(line).object());
    }
    return reports;
}

QJsonObject MailReport::ofBytes(const QByteArray &message)
{
    const QString path =
            QString::fromStdString(TestEnvironment::makeTempDir("mail")) + "/message.eml";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size())
        return QJsonObject();
    // Closing writes out the buffered bytes before the script opens the file.
    file.close();
    const std::vector<QJsonObject> reports = read(QStringList {path});
    return reports.empty() ? QJsonObject() : reports.front();
}
