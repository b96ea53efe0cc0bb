/*
 * Checks that operations of the legacy client whose request cannot be formed send nothing, run
 * their completion once and report a BadURL error. A Case pairs one call with the log lines it
 * should leave, and expectUnsent runs it and compares the delivery, the number of requests at the
 * server and the new log lines. The request is spoiled by the id, by the server name or by the
 * content of the profile. Client and server name are shared by the whole process, so SetUp sets
 * the server again before each test.
 */
#include "LegacyClientTestSupport.h"

#include <QJsonDocument>

#include <cmath>
#include <functional>
#include <limits>

using namespace LegacyClientTestSupport;

namespace {

using Client = CorvaneRestApvEduridr;
using Completion = CorvaneRestApvEduridr::Completion;

// The blank between 12 and 34 is what keeps the request from being formed. The expected log lines
// show the id with the blank as it stands, not percent-encoded.
const QString kId = QStringLiteral("LIB!12 34.1");

// The expected lines are a function of the base URL, not a fixed list, because the table of
// idCases is built once while the server name can change between tests.
struct Case {
    const char* name;
    std::function<void(Client&, const Completion&)> call;
    // The messages the operation writes before it finds that the request cannot be formed.
    std::function<QList<LogLine>(const QString& baseUrl)> lines;
};

// The text goes through debugDescription because loggedLines returns each message in its quoted
// form.
LogLine info(const char* function, const QString& text) { return {"INFO", "", function, debugDescription(text)}; }
LogLine debug(const char* function, const QString& text) { return {"DEBUG", "", function, debugDescription(text)}; }

QString urlMessage(const QString& url) { return QStringLiteral("REST API URL - ") + url; }

// The built profile of ReplaceOriginal, as its JSON message shows it.
QString replaceProfileText()
{
    // These values must agree with the arguments in replace(). The size 3 is the length of "abc",
    // the file content passed there. The order of the entries is free, since QJsonObject keeps its
    // keys sorted.
    const QJsonObject profile{{"doc_profile", QJsonObject{{"database", "LIB"},
                                                          {"name", "Memo"},
                                                          {"author", "A"},
                                                          {"operator", "O"},
                                                          {"class", "DOC"},
                                                          {"type", "WORD"},
                                                          {"default_security", "private"},
                                                          {"size", 3},
                                                          {"application", Global::ApplicationName()}}}};
    return QString::fromUtf8(QJsonDocument(profile).toJson(QJsonDocument::Indented));
}

// Fills in everything but the id and the profile. An empty profile makes the client build its own
// from these arguments, while a filled one is the caller's.
void replace(Client& c, const QString& id, const DocumentProfile& profile, const Completion& done)
{
    c.ReplaceOriginal(id, "tok", "/x", "Memo", "LIB", "m.doc", "abc", "A", "O", 3, "DOC", "WORD", false, profile, done);
}

// The cases differ in how far an operation gets in its log: some write only their Begin line,
// others also write the URL before they find that it is unusable.
const std::vector<Case>& idCases()
{
    static const std::vector<Case> cases = {
        {"GetFolderID", [](Client& c, const Completion& d) { c.GetFolderID(kId, "tok", d); },
         [](const QString&) { return QList<LogLine>{info("GetFolderID", "Begin GetFolderID")}; }},
        {"IsDocumentCheckedOut", [](Client& c, const Completion& d) { c.IsDocumentCheckedOut(kId, "tok", d); },
         [](const QString&) { return QList<LogLine>{info("IsDocumentCheckedOut", "Begin IsDocumentCheckedOut")}; }},
        {"LockDocument", [](Client& c, const Completion& d) { c.LockDocument(kId, "tok", d); },
         [](const QString& base) {
             return QList<LogLine>{info("LockDocument", "Begin LockDocument"),
                                   debug("LockDocument", urlMessage(base + "documents/" + kId + "/lock"))};
         }},
        {"CheckoutDocument", [](Client& c, const Completion& d) { c.CheckoutDocument(kId, "tok", "", "", d); },
         [](const QString& base) {
             return QList<LogLine>{
                 info("CheckoutDocument", "Begin CheckoutDocument"),
                 debug("CheckoutDocument", urlMessage(base + "documents/" + kId + "/checkout")),
                 debug("CheckoutDocument", "**Checking out document " + kId + " from server " + Client::shared().SERVER_NAME() + "...")};
         }},
        {"DownloadDocument", [](Client& c, const Completion& d) { c.DownloadDocument(kId, "tok", "", "", d); },
         [](const QString&) { return QList<LogLine>{info("DownloadDocument", "Begin DownloadDocument")}; }},
        {"ReplaceOriginal", [](Client& c, const Completion& d) { replace(c, kId, {}, d); },
         [](const QString& base) {
             // The profile is built and logged before the URL is found to be bad, so four lines
             // are expected although nothing is sent.
             return QList<LogLine>{info("ReplaceOriginal", "Begin ReplaceOriginal"),
                                   debug("ReplaceOriginal", urlMessage(base + "documents/" + kId + "/file")),
                                   info("ReplaceOriginal", "Replacing Original document with new document..."),
                                   info("ReplaceOriginal", replaceProfileText())};
         }},
    };
    return cases;
}

class LegacyClientUnsent : public LegacyServerTest {
protected:
    // The log is captured only after the base class has started the session, so lines written
    // during that start stay out of the folder.
    void SetUp() override
    {
        LegacyServerTest::SetUp();
        captureLog();
    }

    // Works with differences, so that several cases can run one after another in one test. If two
    // lines were logged before LockDocument, mid(2) leaves just the two of its own.
    void expectUnsent(const Case& c)
    {
        SCOPED_TRACE(c.name);
        const qsizetype sentBefore = requests().size();
        const qsizetype loggedBefore = loggedLines().size();
        Delivery delivery;
        c.call(client(), delivery.completion());

        EXPECT_EQ(delivery.calls, 1);
        EXPECT_EQ(delivery.data, std::nullopt);
        EXPECT_EQ(delivery.response, std::nullopt);
        // Must be an ASSERT, since the next line dereferences the optional. It leaves only this
        // function, so the caller's loop goes on with the next case.
        ASSERT_TRUE(delivery.error);
        EXPECT_EQ(delivery.error->code, URLError::Code::BadURL);
        EXPECT_EQ(requests().size(), sentBefore);
        EXPECT_EQ(loggedLines().mid(loggedBefore), c.lines(client().BASE_URL()));
    }
};

TEST_F(LegacyClientUnsent, AnIdWithABlankSendsNothingAndReportsABadURLOnce)
{
    for (const Case& c : idCases())
        expectUnsent(c);
}

// Here the ids are usable and the blank sits in the host, so operations without any id fail in the
// same way.
TEST_F(LegacyClientUnsent, AServerNameWithABlankSendsNothingAndReportsABadURLOnce)
{
    Global::setServerURL(QStringLiteral("Docs Example.test"));
    // The session is started again after the name is set, in the same order as in SetUp. The base
    // URL checked below shows the name in lower case with its blank kept.
    client().initSession();
    ASSERT_EQ(client().BASE_URL(), "https://docs example.test/api/v1/");
    // The comparison is exact, so the blank at the end of "Begin LogOut " belongs to the expected
    // message.
    const std::vector<Case> cases = {
        {"GetDatabases", [](Client& c, const Completion& d) { c.GetDatabases("tok", d); },
         [](const QString&) { return QList<LogLine>{info("GetDatabases", "Begin GetDatabases")}; }},
        {"LogOut", [](Client& c, const Completion& d) { c.LogOut("tok", d); },
         [](const QString&) { return QList<LogLine>{info("LogOut", "Begin LogOut ")}; }},
        {"UnlockDocument", [](Client& c, const Completion& d) { c.UnlockDocument("LIB!1.1", "tok", d); },
         [](const QString& base) {
             return QList<LogLine>{info("UnlockDocument", "Begin UnlockDocument "),
                                   debug("UnlockDocument", urlMessage(base + "documents/LIB!1.1/lock"))};
         }},
    };
    for (const Case& c : cases)
        expectUnsent(c);
}

// As path segments, "." and ".." would be resolved away, so that documents/../lock would become
// /lock and address something other than a document. The third id holds a line break.
TEST_F(LegacyClientUnsent, AnIdThatStepsOutOfItsPlaceIsRefused)
{
    for (const QString& id : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("LIB!1\n.1")}) {
        SCOPED_TRACE(id.toStdString());
        Delivery delivery;
        client().IsUnLockAllowed(id, "tok", delivery.completion());
        EXPECT_EQ(delivery.calls, 1);
        ASSERT_TRUE(delivery.error);
        EXPECT_EQ(delivery.error->code, URLError::Code::BadURL);
    }
    // Looks at the whole request log and not at a difference, so it also requires that SetUp sent
    // nothing.
    EXPECT_TRUE(requests().isEmpty());
}

// JSON has no notation for NaN. Both uploads get the profile from the caller, which also spares
// the new version its fetch of the server's profile, so the request log must stay empty for both.
TEST_F(LegacyClientUnsent, AProfileThatJsonCannotExpressIsNotSent)
{
    const DocumentProfile profile{{"doc_profile", QJsonObject{{"custom1", std::numeric_limits<double>::quiet_NaN()}}}};
    ASSERT_TRUE(std::isnan(profile.value("doc_profile").value("custom1").toDouble()));
    // Each operation gets its own Delivery, because the completion writes into the object that
    // made it and the calls are counted there.
    Delivery replaced;
    replace(client(), "LIB!1.1", profile, replaced.completion());
    Delivery versioned;
    client().UploadDocumentAsNewVersion("LIB!1.1", "tok", "/x", "LIB", "m.doc", "Memo", "abc", "A", "O", 3, "DOC",
                                        "WORD", "doc", "", profile, versioned.completion());
    for (const Delivery* delivery : {&replaced, &versioned}) {
        EXPECT_EQ(delivery->calls, 1);
        ASSERT_TRUE(delivery->error);
        EXPECT_EQ(delivery->error->code, URLError::Code::BadURL);
    }
    EXPECT_TRUE(requests().isEmpty());
    const QList<LogLine> lines = loggedLines();
    // Messages are quoted, so the prefix starts with a quotation mark. An End line would mean that
    // an operation had logged its normal finish.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const LogLine& l) { return l.message.startsWith("\"End "); }));
}

}  // namespace
