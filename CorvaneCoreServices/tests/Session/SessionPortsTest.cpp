/*
 * Checks that Global::installPorts() installs a FileSizeDescriber whose answers equal those of
 * Global's own size functions, for a real file of 2048 bytes and for a plain number.
 */
#include "Session/FileSizeDescriber.h"
#include "Session/Global.h"

#include "Support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(SessionPorts, MailSizesComeFromTheDocumentFileOperations)
{
    const QString path = CorvaneTest::currentHome().root() + "/sized.bin";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    file.close();

    Global::installPorts();
    const auto sizes = FileSizeDescriber::installed();
    ASSERT_TRUE(sizes);
    EXPECT_EQ(sizes->sizeForLocalFilePath(path), Global::sizeForLocalFilePath(path));
    // Equality alone would also hold if both returned zero.
    EXPECT_GT(sizes->sizeForLocalFilePath(path), 0.0);
    EXPECT_EQ(sizes->covertToFileString(2048), Global::covertToFileString(2048));
}
