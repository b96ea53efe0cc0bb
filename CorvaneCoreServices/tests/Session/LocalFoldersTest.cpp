/*
 * Covers the helpers in Global for local files and folders: choosing an application by extension,
 * building labels and date texts, reading credentials from printed text, creating temporary
 * folders and asking for a download folder. Several tests walk a table of inputs and expected
 * answers. The default mail client and the folder chooser are shared settings, so the tests that
 * depend on them set them first.
 */
#include "Session/Global.h"

#include "Platform/FolderChooser.h"
#include "Platform/Folders.h"
#include "Platform/PrivateFolder.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(LocalFolders, FileTypesByExtension)
{
    // The eml row depends on this setting; with another client its expected type would differ.
    Global::setDefaultMailClient(MailClient::MicrosoftOutlook);
    // Letter case does not matter here, as docx and DOCX show. An extension without an application
    // gives None: xlsm does, although xls and pptm have one.
    const std::pair<const char*, ApplicationType> cases[] = {
        {"docx", ApplicationType::Word},       {"DOCX", ApplicationType::Word},
        {"odt", ApplicationType::Word},        {"mhtml", ApplicationType::Word},
        {"xls", ApplicationType::Excel},       {"xlsm", ApplicationType::None},
        {"pptm", ApplicationType::Powerpoint}, {"key", ApplicationType::Keynote},
        {"numbers", ApplicationType::Numbers}, {"pages", ApplicationType::Pages},
        {"pdf", ApplicationType::Preview},     {"JPEG", ApplicationType::Preview},
        {"txt", ApplicationType::TextEdit},    {"eml", ApplicationType::OutlookMail},
        {"", ApplicationType::None},           {"exe", ApplicationType::None},
    };
    for (const auto& [extension, type] : cases)
        EXPECT_EQ(Global::getFileType(extension), type) << extension;
}

TEST(LocalFolders, MailFilesFollowTheDefaultMailClient)
{
    const std::pair<MailClient, ApplicationType> cases[] = {
        {MailClient::MicrosoftOutlook, ApplicationType::OutlookMail},
        {MailClient::AppleMail, ApplicationType::AppleMail},
        // Neither mail application is installed here.
        {MailClient::DefaultMailClient, ApplicationType::None},
        {MailClient::None, ApplicationType::None},
    };
    for (const auto& [client, type] : cases) {
        Global::setDefaultMailClient(client);
        EXPECT_EQ(Global::getFileType("eml"), type) << rawValue(client);
    }
}

TEST(LocalFolders, DocumentLabelsAndDateTexts)
{
    // The label joins number, version, database and file name, with the bracketed number and
    // version taken out of the name. Only the last bracket group goes, so "a (b) (9.v1).doc"
    // becomes "a (b).doc". The id 1234 does not split and leaves its three parts empty, and a.txt,
    // having no bracket group, shrinks to its extension.
    const std::tuple<const char*, const char*, const char*> labels[] = {
        {"LIB!1234.2", "/x/Report (1234.v2).docx", "#1234.v2 | LIB | Report.docx"},
        {"1234", "/x/a.txt", "#.v |  | .txt"},
        {"LIB!1.3", "/x/  (1.v3).pdf", "#1.v3 | LIB | .pdf"},
        {"LIB!9.1", "/x/a (b) (9.v1).doc", "#9.v1 | LIB | a (b).doc"},
    };
    for (const auto& [id, path, label] : labels)
        EXPECT_EQ(Global::getErrorMessage(id, path), label) << path;

    // Month first, then day, both with leading zeros, and hours counted to 24: this is the fifth
    // of March.
    EXPECT_EQ(Global::ConvertDateToDateString(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))), "03/05/2024 14:07:09");
}

TEST(LocalFolders, ReadsCredentialsOutOfAPrintedDictionary)
{
    using Values = QMap<QString, QString>;
    // All three keys are in the result even if the text lacks them; the missing password is an
    // empty string.
    EXPECT_EQ(Global::convertToDictionary(R"(["ServerURL": "server1", "UserID": "u1"])"),
              (Values{{"ServerURL", "server1"}, {"UserID", "u1"}, {"Password", ""}}));
    EXPECT_EQ(Global::convertToDictionary("nothing here"),
              (Values{{"ServerURL", ""}, {"UserID", ""}, {"Password", ""}}));
    EXPECT_EQ(Global::convertToDictionary(R"(["ServerURL": "https://s", "Password": "p w"])")["ServerURL"], "https");
}

TEST(LocalFolders, TemporaryFoldersArePrivateOrHidden)
{
    const std::optional<QString> temporary = Global::getTempDirectory();
    ASSERT_TRUE(temporary);
    // The answer is the text of a file URL and has to become a path before the file system can be
    // asked about it.
    const QString path = QUrl(*temporary).toLocalFile();
    EXPECT_TRUE(temporary->startsWith("file://"));
    EXPECT_EQ(path, PrivateFolder::path() + "/myTempFile.xxx");
    EXPECT_TRUE(QFileInfo(path).isDir());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(PrivateFolder::path()).constData(), &info), 0);
    // The mask drops the file type bits, which st_mode holds along with the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QString hidden = CorvaneTest::currentHome().home() + "/.Temp/";
    EXPECT_EQ(Global::createTempDirectory("Temp"), hidden);
    // The second call meets an existing folder and must still answer with the same path.
    EXPECT_EQ(Global::createTempDirectory("Temp"), hidden);
    EXPECT_TRUE(QFileInfo(hidden).isDir());

    EXPECT_EQ(Global::getLibraryDirectory(), CorvaneTest::currentHome().home() + "/Library/");
}

TEST(LocalFolders, TheFolderChooserAnswersThroughItsPort)
{
    struct FixedChooser : FolderChooser {
        std::optional<QString> answer;
        std::optional<QString> chooseFolder(const QString& /*prompt*/) override { return answer; }
    };
    FolderChooser::install(nullptr);
    // No chooser at all gives nullopt, while a chooser that returns no folder gives an empty
    // string, so the two can be told apart.
    EXPECT_EQ(Global::chooseDownloadDirectory(), std::nullopt);
    auto chooser = std::make_shared<FixedChooser>();
    FolderChooser::install(chooser);
    EXPECT_EQ(Global::chooseDownloadDirectory(), QString(""));
    chooser->answer = "/home/u/Chosen";
    EXPECT_EQ(Global::chooseDownloadDirectory(), QString("/home/u/Chosen"));
    // The installed chooser would otherwise stay in place for the tests that follow.
    FolderChooser::install(nullptr);
}
