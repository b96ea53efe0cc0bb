/*
 * Runs the configuration sync on combinations of a server copy, an administrators' file and a
 * user's file, and compares the user's file afterwards. The server copy serves as the root file if
 * it is present, otherwise the administrators' file does. The root file decides which keys exist,
 * and the user's value wins for a key both have. If the sync fails, the user's file must keep its
 * exact bytes.
 */
#include "WatcherTestSupport.h"

#include "SyncConfiguration.h"

#include "Session/ConfigurationFile.h"

namespace {

using namespace WatcherTest;

// A file's content for a case: a dictionary to write, the bytes to write, or no file.
struct FileContent {
    std::optional<QVariantMap> dictionary;
    QByteArray bytes;
    bool present = true;

    static FileContent of(const QVariantMap& values) { return {values, {}, true}; }
    static FileContent raw(const QByteArray& bytes) { return {std::nullopt, bytes, true}; }
    static FileContent none() { return {std::nullopt, {}, false}; }

    // Returns nothing because ASSERT_TRUE needs a void function; a failure there ends this
    // function, not the test that called it.
    void writeTo(const QString& path) const
    {
        if (!present)
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (dictionary) {
            ASSERT_TRUE(PropertyList::writeXmlFile(path, *dictionary).isEmpty());
            return;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

struct MergeCase {
    const char* name;
    FileContent serverCopy;
    FileContent administrators;
    FileContent user;
    std::optional<QVariantMap> merged;  // none: the sync fails and the user's file stays as it was
};

// The root file's B holds y and the user's holds x; the result keeps x alone, so nested
// dictionaries are not merged.
const QVariantMap kNested{{"x", 1}};

class WatcherAppSyncMerge : public testing::TestWithParam<MergeCase> {
protected:
    void SetUp() override { Global::installPorts(); }
};

TEST_P(WatcherAppSyncMerge, GivesTheUserFileTheRootKeysOrLeavesItAlone)
{
    const MergeCase& c = GetParam();
    c.serverCopy.writeTo(Global::getServerConfigurationFilePath().rootConfigPath);
    c.administrators.writeTo(Global::getRootlevelConfigurationFilePath().rootConfigPath);
    c.user.writeTo(Global::getConfigurationFilePath());
    // Read after the files are laid out and before the sync, as the reference for the cases that
    // must change nothing.
    const std::optional<QByteArray> before = fileBytes(Global::getConfigurationFilePath());

    const bool synced = SyncConfiguration().syncConfigfiles();

    EXPECT_EQ(synced, c.merged.has_value());
    if (c.merged)
        EXPECT_EQ(ConfigurationFile::read(Global::getConfigurationFilePath()).values, *c.merged);
    else
        EXPECT_EQ(fileBytes(Global::getConfigurationFilePath()), before);
}

// In the first case A stays 5, L is added and C goes, while the administrators' Z plays no part. A
// missing user file starts as the administrators' {A: 7, Z: 26}, and the server copy then removes
// Z, which leaves A at 7. An empty or wrongly typed server copy fails the sync and does not fall
// back to the administrators' file.
INSTANTIATE_TEST_SUITE_P(
    Files, WatcherAppSyncMerge,
    testing::Values(
        MergeCase{"KeepsUserValuesAddsAndRemovesKeys",
                  FileContent::of({{"A", 1}, {"B", QVariantMap{{"y", 2}}}, {"L", QVariantList{1, 2}}}),
                  FileContent::of({{"Z", 26}}), FileContent::of({{"A", 5}, {"B", kNested}, {"C", 3}}),
                  QVariantMap{{"A", 5}, {"B", kNested}, {"L", QVariantList{1, 2}}}},
        MergeCase{"WithoutServerCopyTheAdministratorsFileCounts", FileContent::none(), FileContent::of({{"Z", 26}}),
                  FileContent::of({{"A", 5}}), QVariantMap{{"Z", 26}}},
        MergeCase{"AMissingUserFileIsMadeFromTheAdministratorsFirst", FileContent::of({{"A", 1}}),
                  FileContent::of({{"A", 7}, {"Z", 26}}), FileContent::none(), QVariantMap{{"A", 7}}},
        MergeCase{"NoRootFile", FileContent::none(), FileContent::none(), FileContent::of({{"A", 5}}), std::nullopt},
        MergeCase{"EmptyRootDictionary", FileContent::of({}), FileContent::of({{"Z", 26}}), FileContent::of({{"A", 5}}),
                  std::nullopt},
        MergeCase{"BrokenRootFile", FileContent::none(), FileContent::raw("<plist><dict><key>A"),
                  FileContent::of({{"A", 5}}), std::nullopt},
        MergeCase{"RootArray", FileContent::raw("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"),
                  FileContent::of({{"Z", 26}}), FileContent::of({{"A", 5}}), std::nullopt},
        MergeCase{"BrokenUserFile", FileContent::of({{"A", 1}}), FileContent::of({{"Z", 26}}),
                  FileContent::raw("<plist><dict><key>A"), std::nullopt}),
    [](const testing::TestParamInfo<MergeCase>& info) { return info.param.name; });

}  // namespace
