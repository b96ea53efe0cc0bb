// What the server answers around an upload decides whether the check-in may
// end: only a reply that names the new content proves it is stored, and only a
// plain refusal of the right stops a new version before it is sent.
#include "EngineServerFixture.h"

using namespace EngineServerFixture;

namespace {

const QString kNoPermission = QStringLiteral("No permission to import/create content");

class EngineCheckInUploadAnswers : public EngineServerTest {
protected:
    QString sideFile() const { return Global::profileSideFilePath(Global::getDownloadDirectory(), localCopy()); }

    void checkOutEditedCopy()
    {
        startOver();
        checkOutLocalCopy();
        ASSERT_TRUE(Global::WritePRF(sideFile(), DocumentID));
        editLocalCopy();
        clearRequests();
    }
};

}  // namespace

// A 201 whose new id is empty names nothing the server keeps.
TEST_F(EngineCheckInUploadAnswers, AnEmptyNewIdKeepsFileSideFileRowAndCheckOut)
{
    const QJsonObject emptyId{{"status", 201}, {"body", R"({"data":{"id":""}})"}};
    const struct {
        const char* name;
        const char* upload;
        std::function<bool()> run;
    } cases[] = {
        {"check-in as a new version", "/versions$", [this] { return checkIn(CheckInOptions::NewVersion).status; }},
        {"check-in as a new document", "/folders/[^/]+/documents$",
         [this] { return checkIn(CheckInOptions::NewDocument).status; }},
        {"conflict resolved as a new version", "/versions$",
         [this] {
             return call([&] {
                 return engine->resolveConflict(DocumentID, localCopy(), CheckInOptions::NewVersion, {}, false, {});
             }).status;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        checkOutEditedCopy();
        QJsonObject fault = emptyId;
        fault.insert("method", "POST");
        fault.insert("path", c.upload);
        ASSERT_TRUE(server.addFault(fault));

        EXPECT_FALSE(c.run());

        EXPECT_EQ(localContent(), Edited);
        EXPECT_TRUE(QFileInfo::exists(sideFile()));
        EXPECT_TRUE(rowExists());
        EXPECT_FALSE(inTrash());
        EXPECT_TRUE(checkedOutOnServer());
        EXPECT_EQ(versionsOnServer().size(), 2);
    }
}

// A permission query that fails says nothing about the right: a new version
// goes ahead, a new document fails with the query's own texts.
TEST_F(EngineCheckInUploadAnswers, AFailedPermissionQueryIsNeverAMissingRight)
{
    const QJsonObject busy{{"method", "GET"}, {"status", 503}, {"times", 1},
                           {"body", R"({"error":{"code":"E503","message":"Busy"}})"}};
    const struct {
        const char* name;
        CheckInOptions option;
        const char* permission;
        EngineStatus result;
        int versions;
    } cases[] = {
        {"new version", CheckInOptions::NewVersion, "/documents/LIB(!|%21)1234\\.2/operations$", {true, ""}, 3},
        {"new document", CheckInOptions::NewDocument, "/folders/[^/]+/operations$", {false, "Busy"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        checkOutEditedCopy();
        QJsonObject fault = busy;
        fault.insert("path", c.permission);
        ASSERT_TRUE(server.addFault(fault));
        const auto notifiedBefore = notificationTexts().size();

        const EngineStatus result = checkIn(c.option);

        EXPECT_EQ(result.status, c.result.status);
        EXPECT_EQ(result.message, c.result.message);
        EXPECT_EQ(versionsOnServer().size(), c.versions);
        EXPECT_FALSE(notificationsSince(notifiedBefore).find(kNoPermission.toStdString()) != std::string::npos);
        if (c.result.status) {
            EXPECT_EQ(latestOnServer(), Edited);
            expectFinished();
        } else {
            EXPECT_EQ(localContent(), Edited);
            EXPECT_EQ(rowText(PersistentAttribute::failedmessage), "Busy");
            EXPECT_TRUE(isRetryCandidate());
        }
    }
}
