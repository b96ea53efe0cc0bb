/*
 * Checks how an automation run answers the questions that opening a document would otherwise put
 * to the user. The first part feeds input values straight to OpenDocumentAnswers and compares its
 * decisions. The second writes them to the input plist, lets the engine open a document on the
 * scripted server, and looks at the outcome, the result plist and the absence of alerts. The cases
 * there share one engine and server, so each begins with startOver().
 */
#include "EngineOpenFixture.h"

#include "Engine/OpenDocumentAnswers.h"
#include "Platform/PropertyList.h"
#include "Support/Wait.h"

using namespace EngineOpenFixture;
using OpenDocumentAnswers::ReadOnlyQuestion;

namespace {

const QString kDeclined = QStringLiteral("User does not want to open the document as readonly.");

// "DownloadReadOnly" or "CheckoutLatestVersion" as the harness writes it; none: the key is missing.
using Answer = std::optional<QVariant>;

// An answer without a value leaves the key out altogether, which is a different case from a key
// that holds an unsuitable value.
QVariantMap inputWith(const QString& key, const Answer& answer)
{
    QVariantMap input{{"isAutomation", "YES"}};
    if (answer)
        input.insert(key, *answer);
    return input;
}

TEST(EngineOpenDecisionAnswers, TheAutomationAnswerTable)
{
    // No map at all stands for a file that could not be read, as opposed to a map that lacks the
    // key.
    const std::optional<QVariantMap> missingFile;
    // Without an input file the answer to all three questions is no, whereas a missing key counts
    // as yes. The text "0" and the real 0.0 are not integers and so fall under the same yes as a
    // missing key. The value 1000 splits the questions: it refuses read-only access but accepts
    // the other two, and 1 refuses all three.
    const struct {
        const char* column;
        std::optional<QVariantMap> input;
        bool readOnlyAccess;
        bool otherHolder;
        bool declaredRecord;
    } readOnly[] = {
        {"input file missing or unreadable", missingFile, false, false, false},
        {"key missing", inputWith("DownloadReadOnly", {}), true, true, true},
        {"not an integer", inputWith("DownloadReadOnly", QVariant("0")), true, true, true},
        {"a real", inputWith("DownloadReadOnly", QVariant(0.0)), true, true, true},
        {"0", inputWith("DownloadReadOnly", QVariant(qint64(0))), true, true, true},
        {"1000", inputWith("DownloadReadOnly", QVariant(qint64(1000))), false, true, true},
        {"other integers", inputWith("DownloadReadOnly", QVariant(qint64(1))), false, false, false},
    };
    for (const auto& c : readOnly) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(OpenDocumentAnswers::opensReadOnly(ReadOnlyQuestion::ReadOnlyAccess, c.input), c.readOnlyAccess);
        EXPECT_EQ(OpenDocumentAnswers::opensReadOnly(ReadOnlyQuestion::OtherHolder, c.input), c.otherHolder);
        EXPECT_EQ(OpenDocumentAnswers::opensReadOnly(ReadOnlyQuestion::DeclaredRecord, c.input), c.declaredRecord);
    }

    // Only a real integer is passed through. The text "1000" gives 0, the same code as a missing
    // key or a missing file.
    const struct {
        const char* column;
        std::optional<QVariantMap> input;
        long long code;
    } newerVersion[] = {
        {"input file missing or unreadable", missingFile, 0},
        {"key missing", inputWith("CheckoutLatestVersion", {}), 0},
        {"not an integer", inputWith("CheckoutLatestVersion", QVariant("1000")), 0},
        {"1000", inputWith("CheckoutLatestVersion", QVariant(qint64(1000))), 1000},
        {"1002", inputWith("CheckoutLatestVersion", QVariant(qint64(1002))), 1002},
    };
    for (const auto& c : newerVersion) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(OpenDocumentAnswers::newerVersionCode(c.input), c.code);
    }
}

// An automation run: the input plist answers, no alert is shown.
class EngineOpenDecisionAutomation : public EngineOpen {
protected:
    // Clears what an earlier case may have left: the server's state, the local folders, the cached
    // rows of the ids used and both plists. The sign-in follows the reset, so the token is issued
    // by the server in its fresh state.
    void startOver()
    {
        server.control("POST", "/_test/reset");
        token = signIn();
        resetFolders();
        for (const QString& id : {kDocument, QStringLiteral("LIB!1234.1"), QStringLiteral("LIB!4800.1")})
            PersistentController::deleteRecord(id);
        QDir(Automation::automationDataFolder()).removeRecursively();
        QDir().mkpath(Automation::automationDataFolder());
    }

    void writeInput(const QVariantMap& input)
    {
        // The writer returns an error text, and an empty one means the file was written.
        ASSERT_EQ(PropertyList::writeXmlFile(Automation::automationDataFolder() + Automation::InputPlistName, input),
                  "");
    }

    // A result plist that is missing or unreadable gives an empty map, so an empty map is read as
    // "nothing recorded".
    QVariantMap results() const
    {
        const PropertyList::ReadResult read =
            PropertyList::readFile(Automation::automationDataFolder() + Automation::ResultPlistName);
        return read.value ? read.value->toMap() : QVariantMap();
    }

    OpenDecisionResult decide(const QString& documentId)
    {
        return CorvaneTest::completesWithin(60s, [&] { return engine.executeOpenDocumentAction(documentId, "Checkout"); });
    }
};

TEST(EngineOpenDecisionAnswers, AnInputFileThatIsNoDictionaryGivesNoAnswers)
{
    QDir().mkpath(Automation::automationDataFolder());
    const QString input = Automation::automationDataFolder() + Automation::InputPlistName;
    // The first content is no property list at all; the second is one, but with an array at its
    // root. Both must give no values, which puts them in the same case as a missing file.
    for (const QByteArray& content : {QByteArray("not a property list"), QByteArray("<plist><array/></plist>")}) {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_FALSE(Automation().inputValues().has_value()) << content.toStdString();
    }
}

TEST_F(EngineOpenDecisionAutomation, EachQuestionTakesItsAnswerFromTheInputPlist)
{
    // Changes the document on the server, for instance to read access or to another holder, and so
    // decides which question the engine meets.
    const auto seed = [this](const QJsonObject& state) {
        server.control("POST", "/_test/documents/LIB!1234", state);
    };
    const QString opened;  // a download's message on success is empty
    // The same number can lead to opposite outcomes: 1000 declines a document with read-only
    // access but opens one held by another user. For a newer version 1000 and 1001 open the
    // document and 1002 cancels, while 5 and a missing key both end in "Unknown error". An empty
    // last column means that no result may be recorded.
    const struct {
        const char* name;
        QString documentId;
        std::function<void()> arrange;
        QString key;
        Answer answer;
        bool status;
        QString message;
        // The key of the result plist that records the outcome, when one is written.
        QString recorded;
    } rows[] = {
        {"read-only access, key missing", kDocument, [&] { seed({{"access", "read"}}); }, "DownloadReadOnly", {},
         true, opened, "NewDocumentID"},
        {"read-only access, 1000", kDocument, [&] { seed({{"access", "read"}}); }, "DownloadReadOnly",
         QVariant(qint64(1000)), false, kDeclined, "Message"},
        {"another holder, 1000", kDocument, [&] { seed({{"checked_out_by", "RROE"}}); }, "DownloadReadOnly",
         QVariant(qint64(1000)), true, opened, ""},
        {"another holder, 1", kDocument, [&] { seed({{"checked_out_by", "RROE"}}); }, "DownloadReadOnly",
         QVariant(qint64(1)), false, kDeclined, ""},
        {"a declared record, 0", "LIB!4800.1", [] {}, "DownloadReadOnly", QVariant(qint64(0)), true, opened,
         "downloadDocumentsPath"},
        {"a declared record, a text", "LIB!4800.1", [] {}, "DownloadReadOnly", QVariant("no"), true, opened,
         "downloadDocumentsPath"},
        {"a declared record, 7", "LIB!4800.1", [] {}, "DownloadReadOnly", QVariant(qint64(7)), false, kDeclined, ""},
        {"a newer version, key missing", "LIB!1234.1", [] {}, "CheckoutLatestVersion", {}, false, "Unknown error",
         ""},
        {"a newer version, 1000", "LIB!1234.1", [] {}, "CheckoutLatestVersion", QVariant(qint64(1000)), true, opened,
         ""},
        {"a newer version, 1001", "LIB!1234.1", [] {}, "CheckoutLatestVersion", QVariant(qint64(1001)), true, opened,
         ""},
        {"a newer version, 1002", "LIB!1234.1", [] {}, "CheckoutLatestVersion", QVariant(qint64(1002)), false,
         "User cancelled", ""},
        {"a newer version, 5", "LIB!1234.1", [] {}, "CheckoutLatestVersion", QVariant(qint64(5)), false,
         "Unknown error", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The order matters: the reset would undo the arranged server state, and emptying the
        // automation folder would delete the input written for this case.
        startOver();
        row.arrange();
        writeInput(inputWith(row.key, row.answer));

        const OpenDecisionResult result = decide(row.documentId);

        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.message, row.message);
        // An alert here would mean that a question went to the user although the run is automated.
        EXPECT_TRUE(alerts->shown().isEmpty());
        if (row.recorded.isEmpty())
            EXPECT_TRUE(results().isEmpty());
        else
            EXPECT_TRUE(results().contains(row.recorded)) << QStringList(results().keys()).join(", ").toStdString();
    }
}

}  // namespace
