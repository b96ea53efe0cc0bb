#pragma once

#include "Engine/CheckInAndCheckOutManager.h"
#include "Engine/PersistentController.h"
#include "RestV2/RestV2DownloadSupport.h"

#include "Doubles/RecordingUserNotifications.h"
#include "Support/RecordingAlertPresenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace EngineOpenFixture {

using namespace RestV2DownloadSupport;

inline const QString kDocument = QStringLiteral("LIB!1234.2");
inline const QString kStoredName = QStringLiteral("Report (1234.v2).docx");

// Server names that would lead out of the checkout folder if taken as they are.
struct ServerName {
    const char* name;
    const char* extension;
};
inline constexpr ServerName kEscapingNames[] = {{"../../x", "docx"}, {"a/b", "docx"}, {"..", "docx"}, {"Report", "../z"}};

// Where the stand-in editor writes each path it was given, one a line.
inline QString recordingEditorLog() { return home() + "/editor.log"; }

// Makes a script that records the path it was given and ends the default
// application of the home for Word documents, text and unknown files.
inline bool installRecordingEditor()
{
    const QString editor = home() + "/bin/recording-editor";
    QDir().mkpath(home() + "/bin");
    if (!writeFile(editor, "#!/bin/sh\necho \"$1\" >> \"$HOME/editor.log\"\n"))
        return false;
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString applications = home() + "/.local/share/applications";
    QDir().mkpath(applications);
    QDir().mkpath(home() + "/.config");
    const QByteArray types = "application/vnd.openxmlformats-officedocument.wordprocessingml.document;"
                             "text/plain;application/zip;application/octet-stream;";
    if (!writeFile(applications + "/corvane-recording-editor.desktop",
                   "[Desktop Entry]\nType=Application\nName=Recording Editor\nMimeType=" + types +
                       "\nExec=" + editor.toUtf8() + " %f\n"))
        return false;
    QByteArray defaults = "[Default Applications]\n";
    for (const QByteArray& type : types.split(';'))
        if (!type.isEmpty())
            defaults += type + "=corvane-recording-editor.desktop\n";
    return writeFile(home() + "/.config/mimeapps.list", defaults);
}

// The engine of a program signed in to the test server, with recorded alerts,
// notifications and log, and a stand-in editor as the default application.
class EngineOpen : public DownloadServerTest {
protected:
    void SetUp() override
    {
        DownloadServerTest::SetUp();
        // As a program runs: without the unit-test marker the store keeps its rows.
        qunsetenv("UnitTest");
        // An empty program folder: the watcher is not running and cannot be started.
        QDir().mkpath(home() + "/no-programs");
        qputenv("CORVANE_APP_DIR", (home() + "/no-programs").toUtf8());
        ASSERT_TRUE(installRecordingEditor());
    }

    QString editorLog() const { return recordingEditorLog(); }

    // The documents handed to the watcher, in order. No watcher runs and none
    // can be started, so each hand-over ends in the notice that names the file.
    QStringList watcherNotices() const
    {
        QStringList files;
        for (const UserNotification& notification : notifications->delivered()) {
            const QString text = notification.title + '|' + notification.subtitle + '|' + notification.informativeText;
            if (text.contains("Unable to open the document."))
                files << text;
        }
        return files;
    }

    QStringList requestsTo(const QString& method, const QString& pathEnd) const
    {
        QStringList targets;
        for (const QJsonObject& entry : requests())
            if (entry.value("method").toString() == method && entry.value("target").toString().endsWith(pathEnd))
                targets << entry.value("target").toString();
        return targets;
    }

    QVariant row(PersistentAttribute attribute) const { return PersistentController::GetState(kDocument, attribute); }

    QString localCopy() { return engine.getCheckedOutFilePath(kDocument, "Report", "docx"); }

    void writeLocalCopy(const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(localCopy()).path());
        ASSERT_TRUE(writeFile(localCopy(), content));
    }

    // Asks the open of a check-out over a local copy, answering the choice alert with the button and option.
    OpenDocumentResult chooseOverLocalCopy(long long response, qsizetype option)
    {
        writeLocalCopy("local edits");
        AlertAnswer answer;
        answer.response = response;
        answer.chosenRadioOption = option;
        alerts->answerWith(answer);
        return engine.showchoicesIfFileExistsLocallyForCheckout(kDocument, "Report", "docx", "JDOE", "JDOE");
    }

    std::shared_ptr<CorvaneTest::RecordingAlertPresenter> alerts = CorvaneTest::RecordingAlertPresenter::install();
    RecordingUserNotifications::Installation notifications = RecordingUserNotifications::installed();
    CheckInAndCheckOutManager engine;
};

}  // namespace EngineOpenFixture
