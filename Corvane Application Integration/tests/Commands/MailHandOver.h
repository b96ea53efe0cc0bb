#pragma once

#include "Platform/Folders.h"
#include "Platform/PropertyList.h"
#include "Support/TestFiles.h"
#include "TestServerFixture.h"

#include <QJsonObject>
#include <QStringEncoder>
#include <QVariantMap>

#include <gtest/gtest.h>

// What a mail client hands over for filing into LIB!77: its exports, the
// metadata file that names them and the side file beside it, in the test's home.
namespace MailHandOver {

inline QString exports()
{
    return CorvaneTest::currentHome().home() + "/Mail/exports";
}

inline QString exported(const QString& name, const QByteArray& bytes)
{
    const QString path = exports() + "/" + name;
    CorvaneTest::writeBytes(path, bytes);
    return path;
}

inline QString sideFile()
{
    return exports() + "/.corvane.dat";
}

// The metadata file as the mail side writes it, UTF-16 with a byte-order mark.
inline QString metadataFile(const QStringList& records)
{
    exported(".corvane.dat", "side");
    QStringEncoder encoder(QStringEncoder::Utf16, QStringEncoder::Flag::WriteBom);
    return exported("metadata.txt", encoder.encode(records.join(";}") + ";}"));
}

// Three e-mails, each with its export; their message ids are the subjects in
// lower case "@example.invalid".
inline QString threeMails()
{
    QStringList records;
    for (const QString subject : {"Budget", "Minutes", "Agenda"}) {
        const QString eml = exported(subject + ".eml", "Subject: " + subject.toUtf8() + "\r\n\r\nbody\r\n");
        records << "{subject=" + subject + ";from=Richard Roe;to=Jane Doe;hasattachment=N;mailHeaders=\rMessage-ID: <" +
                       subject.toLower() + "@example.invalid>\r;emailfilePath=" + eml;
    }
    return metadataFile(records);
}

// The success list the mail side reads: subject to message id.
inline QVariantMap listedAsFiled()
{
    const PropertyList::ReadResult list =
        PropertyList::readFile(Folders::userApplicationSupport() + "/Corvane/.emailFilingSuccessList.plist");
    return list.value ? list.value->toMap() : QVariantMap();
}

// Makes the server refuse the uploads into the folder at these positions, counted from 0.
inline void refuseUploads(CorvaneTest::TestServerFixture& server, const QList<int>& positions)
{
    int passed = 0;
    for (const int position : positions) {
        ASSERT_TRUE(server.addFault({{"path", "/folders/LIB!77/documents$"},
                                     {"method", "POST"},
                                     {"status", 403},
                                     {"skip", position - passed},
                                     {"times", 1}}));
        passed = position + 1;
    }
}

inline QList<QJsonObject> uploadsIntoTheFolder(const QList<QJsonObject>& requests)
{
    QList<QJsonObject> found;
    for (const QJsonObject& entry : requests)
        if (entry.value("method").toString() == "POST" && entry.value("path").toString().endsWith("/LIB!77/documents"))
            found << entry;
    return found;
}

}  // namespace MailHandOver
