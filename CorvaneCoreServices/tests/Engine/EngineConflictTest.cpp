/*
 * Lets the engine resolve a failed check-in in each way a user can choose and checks the result,
 * the row, the file, the lock and the notices. Each case puts the server's document and the local
 * copy into a known state, clears the request log, resolves, and then reads the server back to see
 * what was really stored. The content is unique to these tests, so finding it on the server proves
 * the upload came from this copy.
 */
#include "EngineSaveFixture.h"

using namespace EngineSaveFixture;

namespace {

const QByteArray kEdited = "Report edited while the check-in failed\n";
// The release as documentCalls() lists it. It names version 2, the one checked out, even when
// version 3 has just been added.
const QString kUnlock = "DELETE LIB!1234.2/lock";

// A check-in of the checked-out copy has failed for good; the user now picks a way out.
class EngineConflict : public EngineSaveTest {
protected:
    ConflictResolutionResult resolve(CheckInOptions option, const QString& folder, bool upload,
                                     const QString& description)
    {
        return call([&] { return engine.resolveConflict(Source, localCopy, option, folder, upload, description); });
    }

    // Folds row and status into one value, so a table entry can also say that there is no row.
    std::string rowState() const
    {
        if (!tracked(Source))
            return "gone";
        return (row(Source, PersistentAttribute::currentstate).toString() + " / " +
                row(Source, PersistentAttribute::currentstatus).toString())
            .toStdString();
    }
};

// One way out with its set-up and everything that must follow from it.
struct ConflictCase {
    const char* name;
    CheckInOptions option;
    QString folder;
    // Decides whether folder counts: LIB!78 with false still puts the new document into LIB!77,
    // the document's own folder.
    bool upload;
    QString description;
    QString holder;  // who the server shows holding the document
    QJsonObject fault;
    bool fileMissing;
    // What follows.
    bool status;
    bool newVersion;
    bool newDocument;
    std::string row;
    bool fileKept;
    // Expected only where JDOE holds the document; a lock of RROE, or none at all, must bring no
    // unlock request.
    bool unlocked;
    QString notice;  // "<subtitle>|<text>" of one notice, or none
};

const std::string kFailed = "conflictResolution / Permanent failure";

// A successful way out removes the row, a failed one keeps row and file. Ignoring the changes
// drops the row but leaves the file in place. A missing file counts as resolved, since nothing is
// left to send. ReplaceOriginal and None are no way out of a conflict and fail.
TEST_F(EngineConflict, EachWayOutEndsInItsResultRowAndFile)
{
    const QString name = SourceName;
    const QList<ConflictCase> cases = {
        {"NewVersion", CheckInOptions::NewVersion, "", false, "", "JDOE", {}, false,
         true, true, false, "gone", false, true, name + "|Successfully saved as new Version"},
        {"NewVersionNobodyHolds", CheckInOptions::NewVersion, "", false, "", "", {}, false,
         true, true, false, "gone", false, false, name + "|Successfully saved as new Version"},
        {"NewVersionRefused", CheckInOptions::NewVersion, "", false, "", "JDOE",
         {{"path", "/versions$"}, {"method", "POST"}, {"status", 403}}, false,
         false, false, false, kFailed, true, false, ""},
        {"NewDocumentIntoTheGivenFolder", CheckInOptions::NewDocument, "LIB!78", true, "Rescued report", "RROE", {},
         false, true, false, true, "gone", false, false, "Rescued report|Successfully uploaded document"},
        {"NewDocumentIntoItsOwnFolder", CheckInOptions::NewDocument, "LIB!78", false, "", "JDOE", {}, false,
         true, false, true, "gone", false, true, name + "|Successfully saved as new document"},
        {"NewDocumentWithoutItsFolder", CheckInOptions::NewDocument, "", true, "", "JDOE",
         {{"path", "/path$"}, {"status", 500}}, false, false, false, false, kFailed, true, false,
         name + "|Destination folder not found or you do not have permission to perform the action."},
        {"IgnoreChanges", CheckInOptions::IgnoreChanges, "", false, "", "JDOE", {}, false,
         true, false, false, "gone", true, true, ""},
        {"IgnoreChangesOfAnotherHolder", CheckInOptions::IgnoreChanges, "", false, "", "RROE", {}, false,
         true, false, false, "gone", true, false, ""},
        {"MissingFileNewVersion", CheckInOptions::NewVersion, "", false, "", "JDOE", {}, true,
         true, false, false, "gone", false, false,
         "Conflict resolution|" + name + "-File doesn't exist in checkout folder."},
        {"MissingFileIgnoreChanges", CheckInOptions::IgnoreChanges, "", false, "", "JDOE", {}, true,
         true, false, false, "gone", false, false, ""},
        {"ReplaceOriginal", CheckInOptions::ReplaceOriginal, "", false, "", "JDOE", {}, false,
         false, false, false, kFailed, true, false, ""},
        {"None", CheckInOptions::None, "", false, "", "JDOE", {}, false, false, false, false, kFailed, true, false, ""},
    };
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        ASSERT_TRUE(writeFile(localCopy, kEdited));
        // An empty name means that nobody holds the document.
        server.control("POST", "/_test/documents/LIB!1234", {{"checked_out_by", c.holder}});
        if (!c.fault.isEmpty()) {
            ASSERT_TRUE(server.addFault(c.fault));
        }
        if (c.fileMissing)
            QFile::remove(localCopy);
        // Drops the requests made by the set-up, so that a missing file can be shown to cause
        // none.
        server.control("DELETE", "/_test/requests");
        const qsizetype earlierNotices = notices().size();

        const ConflictResolutionResult result = resolve(c.option, c.folder, c.upload, c.description);

        EXPECT_EQ(result.status, c.status);
        // The checked-out version is 2, so a stored new version has to be 3.
        EXPECT_EQ(result.newVersionDocID, c.newVersion ? "LIB!1234.3" : "");
        // The server picks the new id, so only its presence is checked.
        EXPECT_EQ(!result.newDocID.isEmpty(), c.newDocument) << result.newDocID.toStdString();
        if (c.newVersion) {
            EXPECT_EQ(versionContent("LIB!1234", 3), kEdited);
        }
        if (c.newDocument) {
            // Cuts the version off the id, as in LIB!1234.3 to LIB!1234, because the server is
            // asked by document.
            const QJsonObject created = onServer(result.newDocID.section('.', 0, 0));
            // Into the given folder, else into the document's own.
            EXPECT_EQ(created.value("folder").toString(), c.upload ? c.folder : "LIB!77");
            EXPECT_EQ(versionContent(result.newDocID.section('.', 0, 0), 1), kEdited);
        }
        EXPECT_EQ(rowState(), c.row);
        EXPECT_EQ(QFileInfo::exists(localCopy), c.fileKept);
        EXPECT_EQ(documentCalls().contains(kUnlock), c.unlocked) << documentCalls().join("\n").toStdString();
        if (c.fileMissing) {
            EXPECT_TRUE(requests().isEmpty());
        }
        const QStringList shown = notices().mid(earlierNotices);
        // An empty notice does not forbid others; it rules out only the one about the missing
        // file.
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(shown.filter("File doesn't exist").isEmpty()) << shown.join("\n").toStdString();
        } else {
            EXPECT_EQ(shown.filter(c.notice).size(), 1) << shown.join("\n").toStdString();
        }
    }
}

TEST_F(EngineConflict, TheFolderOfTheDocumentIsTheServersAnswer)
{
    const FolderIDResult folder = call([this] { return engine.getFolderID(Source); });

    EXPECT_EQ(folder.state, ApiReturnState::Success);
    EXPECT_EQ(folder.folderID, "LIB!77");
}

}  // namespace
