#pragma once

#include "Common/Common.h"
#include "../Commands/LinkCommandsFixture.h"

#include "Platform/Folders.h"
#include "Session/RecordingProgram.h"

#include <QDir>
#include <QFileInfo>

namespace CommonActionsFixture {

using namespace LinkCommandsFixture;
using CorvaneTest::RecordingProgram;

// The mail and print actions signed in to the test server, with Apple Mail as
// the user's mail client and the scripts as recording stand-ins.
class CommonActionsTest : public LinkCommandsTest {
protected:
    // Made before the fixtures that derive from it place their stand-ins.
    CommonActionsTest() { QDir().mkpath(Folders::scriptFolder()); }

    void SetUp() override
    {
        LinkCommandsTest::SetUp();
        ASSERT_TRUE(QFileInfo(Folders::scriptFolder()).isDir());
        // The session check reloads the shared credentials, mail client included.
        Global::setDefaultMailClient(MailClient::AppleMail);
        Global::handOverSession();
    }

    static RecordingProgram script(const QString& fileName, int exitStatus = 0, const QByteArray& answer = {})
    {
        return RecordingProgram(Folders::scriptFolder() + '/' + fileName, exitStatus, answer);
    }

    QString linkOf(const QString& documentID) const
    {
        return "https://127.0.0.1:" + QString::number(server.port()) + "/vell/link/d/" + documentID;
    }

    const Common common{1, QStringList{"corvane-integration"}};
};

}  // namespace CommonActionsFixture
