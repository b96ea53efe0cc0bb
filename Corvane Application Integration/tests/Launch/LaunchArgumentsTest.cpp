#include "Launch/LaunchArguments.h"
#include "Launch/LaunchContext.h"

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral("/opt/corvane/bin/corvane-integration");

struct LaunchCase {
    const char* name;
    QStringList processArguments;
    QStringList handedOver;
    QString openURL;
};

}  // namespace

TEST(LinkCommandsLaunchArguments, ALinkOrLinkFileIsTakenOutOfTheArguments)
{
    const LaunchCase cases[] = {
        {"cvl link", {kProgram, "cvl:dms=h&&lib=LIB&&num=1234&&ver=2"}, {kProgram}, "cvl:dms=h&&lib=LIB&&num=1234&&ver=2"},
        {"CVL in capitals", {kProgram, "CVL://dms=h&&lib=LIB"}, {kProgram}, "CVL://dms=h&&lib=LIB"},
        {"DLK path", {kProgram, "/home/u/My Links/Offer.DLK"}, {kProgram}, "file:///home/u/My%20Links/Offer.DLK"},
        {"dlk path with trailing blanks", {kProgram, "/home/u/Offer.dlk  "}, {kProgram}, "file:///home/u/Offer.dlk%20%20"},
        {"file URL", {kProgram, "file:///home/u/Offer.dlk"}, {kProgram}, "file:///home/u/Offer.dlk"},
        {"dlk after a mode word", {kProgram, "Open", "/home/u/Offer.dlk"}, {kProgram, "Open", "/home/u/Offer.dlk"}, ""},
        {"a file that is no link file", {kProgram, "/home/u/Offer.docx"}, {kProgram, "/home/u/Offer.docx"}, ""},
        {"a mode word alone", {kProgram, "Open"}, {kProgram, "Open"}, ""},
        {"no argument", {kProgram}, {kProgram}, ""},
    };
    for (const LaunchCase& row : cases) {
        SCOPED_TRACE(row.name);
        const LaunchArguments launch = LaunchArguments::fromProcessArguments(row.processArguments);
        EXPECT_EQ(launch.arguments, row.handedOver);
        EXPECT_EQ(launch.openURL, row.openURL);
    }
}

TEST(LinkCommandsLaunchArguments, ARelativeLinkFilePathBecomesTheURLOfTheFileItNames)
{
    const LaunchArguments launch = LaunchArguments::fromProcessArguments({kProgram, "Offer.dlk"});
    EXPECT_EQ(launch.openURL, QString::fromUtf8(QUrl::fromLocalFile(QDir::current().absoluteFilePath("Offer.dlk")).toEncoded()));
}

TEST(LinkCommandsLaunchContext, HoldsWhatTheLaunchSetAndNoQueryParameters)
{
    LaunchContext::setLaunchArguments(LaunchArguments::fromProcessArguments({kProgram, "cvl:dms=h&&lib=LIB"}));
    EXPECT_EQ(LaunchContext::arguments(), QStringList{kProgram});
    EXPECT_EQ(LaunchContext::openURL(), "cvl:dms=h&&lib=LIB");
    EXPECT_TRUE(LaunchContext::getOutputParameters().isEmpty());

    EXPECT_EQ(LaunchContext::selectedDirectoryforDocumentDownload(), std::nullopt);
    LaunchContext::setSelectedDirectoryforDocumentDownload(QString());
    EXPECT_EQ(LaunchContext::selectedDirectoryforDocumentDownload(), QString());
    LaunchContext::setSelectedDirectoryforDocumentDownload("/home/u/chosen");
    EXPECT_EQ(LaunchContext::selectedDirectoryforDocumentDownload(), "/home/u/chosen");
}
