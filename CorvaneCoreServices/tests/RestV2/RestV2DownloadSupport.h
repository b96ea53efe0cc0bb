#pragma once

#include "RestV2TestSupport.h"

#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Support/TestFiles.h"
#include "Support/TestHome.h"
#include "Support/TestProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>

#include <functional>
#include <vector>

#include <sys/stat.h>

namespace RestV2DownloadSupport {

using namespace RestV2TestSupport;

// What every download operation answers, whatever its record.
struct Outcome {
    ApiReturnState state = ApiReturnState::None;
    bool status = false;
    QString path;
    QString message;
    QString errorCode;
    QString errorDescription;
};

inline QString home() { return CorvaneTest::currentHome().home(); }
inline QString checkoutFolder() { return home() + "/Documents/Corvane/"; }
inline QString exportFolder() { return checkoutFolder() + "export/"; }
// The folder the tests name to the downloads that take one.
inline QString chosenFolder() { return home() + "/chosen/"; }

// Everything the folder holds, hidden entries included, sorted.
inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

inline std::optional<QByteArray> contentOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One of the five operations that store a body as a file, called on a client from the factory.
struct Operation {
    const char* name;
    QString documentID;
    // The folder its file goes to.
    std::function<QString()> folder;
    bool storesDocument;  // getDocument and checkoutDocument: a side file and a hand-over record
    std::function<Outcome(RestApiProtocol&, const QString& id, const QString& name, const QString& extension)> call;
};

template <typename Record>
Outcome outcomeOf(const Record& r, const QString& path, const QString& message = {})
{
    return {r.state, r.status, path, message, r.errorCode, r.errorDescription};
}

inline const std::vector<Operation>& operations()
{
    static const std::vector<Operation> list = {
        {"downloadDocument", "LIB!1234.2", exportFolder, false,
         [](RestApiProtocol& c, const QString& id, const QString& n, const QString& e) {
             const DownloadResult r = c.downloadDocument(id, n, e);
             return outcomeOf(r, r.fileFullPath, r.message);
         }},
        {"downloadDocumentToSpecificPath", "LIB!1234.2", chosenFolder, false,
         [](RestApiProtocol& c, const QString& id, const QString& n, const QString& e) {
             const DownloadResult r = c.downloadDocumentToSpecificPath(id, home() + "/chosen", n, e);
             return outcomeOf(r, r.fileFullPath, r.message);
         }},
        {"downloadAttachment", "LIB!5001.1", chosenFolder, false,
         [](RestApiProtocol& c, const QString& id, const QString& n, const QString& e) {
             const DownloadResult r = c.downloadAttachment("1", id, home() + "/chosen", n, e);
             return outcomeOf(r, r.fileFullPath, r.message);
         }},
        {"getDocument", "LIB!1234.2", checkoutFolder, true,
         [](RestApiProtocol& c, const QString& id, const QString& n, const QString& e) {
             const GetDocumentResult r = c.getDocument(id, false, n, e, "JDOE", "JDOE");
             return outcomeOf(r, r.fileFullPath, r.message);
         }},
        {"checkoutDocument", "LIB!1234.2", checkoutFolder, true,
         [](RestApiProtocol& c, const QString& id, const QString& n, const QString& e) {
             const CheckoutResult r = c.checkoutDocument(id, n, e, "JDOE", "JDOE");
             return outcomeOf(r, r.filepath);
         }},
    };
    return list;
}

// The check-out of "LIB!1234.2" as "Report": its file, its side file in
// UTF-16 with byte-order mark, and the hand-over record with size and dates.
inline void expectReportCheckedOut(const CheckoutResult& result)
{
    const QString path = checkoutFolder() + "Report (1234.v2).docx";
    ASSERT_EQ(result.state, ApiReturnState::Success) << result.errorDescription.toStdString();
    EXPECT_TRUE(result.status);
    EXPECT_EQ(result.filepath, path);
    EXPECT_EQ(result.command, "open");
    EXPECT_EQ(result._documentID, "LIB!1234.2");
    EXPECT_EQ(contentOf(path), "Report version 2\n");
    EXPECT_EQ(result.fileSize, 17u);
    // The checkout folder's files are the user's alone.
    EXPECT_EQ(CorvaneTest::modeOf(path), 0600u);
    EXPECT_EQ(CorvaneTest::modeOf(checkoutFolder() + ".Report (1234.v2).prf"), 0600u);
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    EXPECT_EQ(contentOf(checkoutFolder() + ".Report (1234.v2).prf"),
              QByteArray("\xFF\xFE") + QByteArray(utf16.encode(QStringLiteral("LIB!1234.2"))));

    const NotificationController::LinkNotification handedOver = NotificationController::GetNotification2();
    EXPECT_EQ(handedOver.command, "open");
    EXPECT_EQ(handedOver.filepath, path);
    EXPECT_EQ(handedOver.documentid, "LIB!1234.2");
    EXPECT_EQ(handedOver.fileSize, 17u);
    EXPECT_EQ(handedOver.modifiedDate, result.lastModifiedDate);
    EXPECT_EQ(handedOver.creationDate, result.createDate);
    const QRegularExpression utcDate(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$"));
    EXPECT_TRUE(utcDate.match(result.lastModifiedDate).hasMatch()) << result.lastModifiedDate.toStdString();
    EXPECT_TRUE(result.createDate.isEmpty() || utcDate.match(result.createDate).hasMatch());
}

// A read-only fetch of "LIB!1234.2" over the earlier file at `path`, which
// held "edited locally": the server's bytes at mode 0400, the earlier file
// and its side file in the backup folder.
inline void expectReadOnlyFetchOver(const GetDocumentResult& fetched, const QString& path)
{
    ASSERT_EQ(fetched.state, ApiReturnState::Success) << fetched.errorDescription.toStdString();
    EXPECT_EQ(fetched.fileFullPath, path);
    EXPECT_EQ(contentOf(path), "Report version 2\n");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0400u);
    EXPECT_TRUE(QFileInfo::exists(checkoutFolder() + ".Report (1234.v2).prf"));
    const QStringList backups = entriesOf(checkoutFolder() + "backup");
    ASSERT_EQ(backups.filter(".docx").size(), 1) << backups.join(", ").toStdString();
    EXPECT_EQ(contentOf(checkoutFolder() + "backup/" + backups.filter(".docx").first()), "edited locally");
    EXPECT_EQ(backups.filter(".prf").size(), 1);
}

// A signed-in session against the test server, the facade to call, and the folders the operations use.
class DownloadServerTest : public RestV2ServerTest {
protected:
    using RestV2ServerTest::RestV2ServerTest;

    void SetUp() override
    {
        RestV2ServerTest::SetUp();
        token = signIn();
        resetFolders();
    }

    // Empty checkout, export and chosen folders, and no hand-over record.
    void resetFolders()
    {
        for (const QString& folder : {checkoutFolder(), chosenFolder()}) {
            QDir(folder).removeRecursively();
            QFile::remove(QDir::cleanPath(folder));
            QDir().mkpath(folder);
        }
        QDir().mkpath(exportFolder());
        NotificationController::removecvldlkdata();
    }

    Outcome run(const Operation& operation, const QString& name = {}, const QString& extension = {})
    {
        return runWithId(operation, operation.documentID, name, extension);
    }
    // The facade would reload the session from the shared credentials at every
    // call; the client from the factory keeps the one this test signed in.
    Outcome runWithId(const Operation& operation, const QString& id, const QString& name, const QString& extension)
    {
        const std::unique_ptr<RestApiProtocol> client = this->client();
        if (!client)
            return {};
        return call([&] { return operation.call(*client, id, name, extension); });
    }

    // Adds a Content-Disposition to every download and check-out reply.
    bool answerWithDisposition(const QString& value)
    {
        return server.addFault({{"path", "/(download|checkout)$"}, {"add_headers", QJsonObject{{"Content-Disposition", value}}}});
    }
    void clearFaults() { server.control("DELETE", "/_test/faults"); }

    // The HTTP status that another program of the user, a process of its own
    // sharing this session's token, gets for a request of its own.
    int statusOfAnotherProgramsRequest() const
    {
        CorvaneTest::TestProcess other("curl", {"-sS", "-o", "/dev/null", "-w", "%{http_code}", "--cacert",
                                                server.caFile(), "-H", "X-Auth-Token: " + token,
                                                server.baseUrl() + "/api/v2/customers/42/libraries"});
        EXPECT_TRUE(other.waitForExit(std::chrono::seconds(60))) << "curl did not end";
        return other.standardOutput().toInt();
    }

    QString token;
};

}  // namespace RestV2DownloadSupport
