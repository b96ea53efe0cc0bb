/*
 * Downloads the office configuration from the test server and checks what happens to three files:
 * the administrator's file, the server copy and that copy's backup. A good reply must replace the
 * copy and turn the previous one into the backup; a rejected reply must leave both byte for byte
 * as they were. The fixture records the bytes of each file it writes, so the tests compare
 * contents rather than parsed values. The administrator's file must stay the same in either case.
 */
#include "RestV2TestSupport.h"

#include "../Session/ConfigurationFixtures.h"

#include <QFileInfo>

using namespace RestV2TestSupport;
using namespace ConfigurationFixtures;

namespace {

const QString kSettingsPath = "/api/v2/customers/42/settings/0b15a755-1d09-46cb-b4aa-ad5311362197/"
                              "office.config.com.corvane.configuration/file";

// Goes through a scratch file because writePlist writes to a path. The file is removed again so
// that it doesn't stay in the test's home.
QByteArray plistBytes(const QVariant& root, Format format = Format::Xml)
{
    const QString scratch = Folders::home() + "/scratch.plist";
    writePlist(scratch, root, format);
    const QByteArray bytes = bytesOf(scratch);
    QFile::remove(scratch);
    return bytes;
}

class RestV2Configuration : public RestV2ServerTest {
protected:
    void SetUp() override
    {
        RestV2ServerTest::SetUp();
        signIn();
        // "ADMIN" differs from every value used in the server copies, so the firm ID read later
        // shows which file it came from. The bytes are recorded right after the write, before a
        // download can run.
        writeAdministrators({{"FirmID", "ADMIN"}});
        administratorsBytes = bytesOf(administratorsFile());
    }

    static RootlevelConfigurationFilePath serverCopy() { return Global::getServerConfigurationFilePath(); }

    // A copy from an earlier download and the backup from the one before it.
    void keepEarlierCopies()
    {
        // The copy says "OLD" and the backup "OLDER", so a test can tell a rotated file from one
        // left alone. The recorded bytes are the baseline for both outcomes.
        writePlist(serverCopy().rootConfigPath, QVariantMap{{"FirmID", "OLD"}});
        writePlist(serverCopy().rootConfigBackupPath, QVariantMap{{"FirmID", "OLDER"}});
        copyBytes = bytesOf(serverCopy().rootConfigPath);
        backupBytes = bytesOf(serverCopy().rootConfigBackupPath);
    }

    void serveSettings(const QByteArray& bytes)
    {
        // Base64 lets a binary plist travel inside the JSON control request without loss.
        server.control("POST", "/_test/settings_file", {{"content_base64", QString::fromLatin1(bytes.toBase64())}});
    }

    StatusResult download() { return call([&] { return client()->downloadConfig(); }); }

    // The administrator's file is never written, nor given a backup.
    void expectAdministratorsFileUntouched() const
    {
        EXPECT_EQ(bytesOf(administratorsFile()), administratorsBytes);
        EXPECT_FALSE(QFileInfo::exists(Global::getRootlevelConfigurationFilePath().rootConfigBackupPath));
    }

    QByteArray administratorsBytes;
    QByteArray copyBytes;
    QByteArray backupBytes;
};

// The fixture's base isn't parameterised, so WithParamInterface adds GetParam() beside the shared
// set-up.
class RestV2ConfigurationFormats : public RestV2Configuration, public testing::WithParamInterface<Format> {};

TEST_P(RestV2ConfigurationFormats, ReplacesTheServerCopyAndKeepsThePreviousOne)
{
    keepEarlierCopies();
    const QByteArray served = plistBytes(QVariantMap{{"FirmID", "SERVER"}}, GetParam());
    serveSettings(served);

    const StatusResult result = download();

    EXPECT_EQ(result.state, ApiReturnState::Success);
    EXPECT_TRUE(result.status);
    EXPECT_EQ(bytesOf(serverCopy().rootConfigPath), served);
    // The backup now holds the former copy ("OLD"); the former backup ("OLDER") has been dropped,
    // so a single generation is kept.
    EXPECT_EQ(bytesOf(serverCopy().rootConfigBackupPath), copyBytes);
    // Qt keeps one hex digit each for owner, user, group and others, with 4 for read and 2 for
    // write. 0x6644 therefore corresponds to mode 0644: the owner may write, all others may read.
    EXPECT_EQ(QFileInfo(serverCopy().rootConfigPath).permissions() & 0x7777, QFile::Permissions(0x6644));
    // The administrator's file still says "ADMIN", so "SERVER" shows that the downloaded copy
    // takes precedence and that the new value is seen at once.
    EXPECT_EQ(Global::getRootLevelConfigKeys().firmID, "SERVER");
    expectAdministratorsFileUntouched();

    const QJsonObject request = requests().last();
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_EQ(request.value("path").toString(), kSettingsPath);
    EXPECT_TRUE(header(request, "Set-Cookie"));
}

INSTANTIATE_TEST_SUITE_P(Formats, RestV2ConfigurationFormats, testing::Values(Format::Xml, Format::Binary),
                         [](const auto& info) { return info.param == Format::Xml ? "Xml" : "Binary"; });

TEST_F(RestV2Configuration, AFirstDownloadHasNoBackup)
{
    const QByteArray served = plistBytes(QVariantMap{{"FirmID", "SERVER"}, {"Log Level", "1"}});
    serveSettings(served);

    EXPECT_EQ(download().state, ApiReturnState::Success);
    EXPECT_EQ(bytesOf(serverCopy().rootConfigPath), served);
    // Without a previous copy there is nothing to rotate, and no empty backup may appear either.
    EXPECT_FALSE(QFileInfo::exists(serverCopy().rootConfigBackupPath));
    expectAdministratorsFileUntouched();
}

struct RejectionCase {
    const char* name;
    QJsonObject fault;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures instead of the raw bytes of the struct.
void PrintTo(const RejectionCase& row, std::ostream* out) { *out << row.name; }

const QString kGoodPlist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                           "\t<key>FirmID</key>\n\t<string>SERVER</string>\n</dict>\n</plist>\n";
const QJsonObject kNamedFile{{"Content-Disposition", "attachment; filename=\"com.corvane.configuration.plist\""}};

// The defaults describe an acceptable reply around the body, so a row overrides just the part it
// is about. With kGoodPlist as body, the header alone is the reason for rejection.
QJsonObject okReply(const QString& body, const QJsonObject& headers = kNamedFile,
                    const QString& contentType = "application/octet-stream")
{
    return {{"status", 200}, {"body", body}, {"content_type", contentType}, {"add_headers", headers}};
}

// The 60 characters kept for TruncatedPlist are the 38 of the XML declaration, a newline and the
// 21 of the opening plist tag, so the cut falls just before the dictionary.
const RejectionCase kRejections[] = {
    {"HtmlPage", okReply("<html><body>Please sign in</body></html>", kNamedFile, "text/html")},
    {"TruncatedPlist", okReply(kGoodPlist.left(60))},
    {"PlistArray", okReply("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>FirmID</string></array></plist>")},
    {"EmptyDictionary", okReply("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>")},
    {"HeaderWithoutFileName", okReply(kGoodPlist, {{"Content-Disposition", "attachment"}})},
    {"NoContentDisposition", okReply(kGoodPlist, {})},
    {"Unauthorized", {{"status", 401}, {"body", R"({"error":{"code":"E401","message":"Session expired"}})"}}},
    {"ServerError", {{"status", 500}, {"body", R"({"error":{"code":"E500","message":"Down"}})"}}},
    {"ServerErrorInHtml", {{"status", 500}, {"body", "<html>Down</html>"}, {"content_type", "text/html"}}},
};

class RestV2ConfigurationRejections : public RestV2Configuration, public testing::WithParamInterface<RejectionCase> {};

TEST_P(RestV2ConfigurationRejections, LeaveBothCopiesAsTheyWere)
{
    keepEarlierCopies();
    // GetParam() is const, so the path is added to a copy. The pattern confines the fault to the
    // settings file route.
    QJsonObject fault = GetParam().fault;
    fault.insert("path", "/settings/.*/file$");
    ASSERT_TRUE(server.addFault(fault));

    const StatusResult result = download();

    EXPECT_NE(result.state, ApiReturnState::Success);
    EXPECT_FALSE(result.status);
    EXPECT_FALSE(result.errorDescription.isEmpty());
    EXPECT_EQ(bytesOf(serverCopy().rootConfigPath), copyBytes);
    EXPECT_EQ(bytesOf(serverCopy().rootConfigBackupPath), backupBytes);
    EXPECT_EQ(Global::getRootLevelConfigKeys().firmID, "OLD");
    expectAdministratorsFileUntouched();
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Replies, RestV2ConfigurationRejections, testing::ValuesIn(kRejections),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
