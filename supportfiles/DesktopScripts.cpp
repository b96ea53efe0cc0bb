#include "InstalledScripts.h"

#include "Platform/UserNotifications.h"

#include <QFileInfo>

namespace InstalledScripts {

// File path, document type: the file goes to the default printer. The path is
// made absolute, so no file name is ever read as an option of lp.
int print(const QString& script, const QStringList& arguments)
{
    if (arguments.size() != 2 || arguments[0].isEmpty())
        return fail(WrongArguments, script + ": expected a file path and a document type");
    return runTool(script, QStringLiteral("lp"), {QFileInfo(arguments[0]).absoluteFilePath()});
}

// The script library's handlers; "displayFeedback" title, message, file name
// becomes a desktop notification.
int commonLibrary(const QString& script, const QStringList& arguments)
{
    if (arguments.value(0) != QLatin1String("displayFeedback") || arguments.size() != 4)
        return fail(WrongArguments, script + ": expected displayFeedback with a title, a message and a file name");
    UserNotification feedback;
    feedback.title = arguments[1];
    feedback.subtitle = arguments[2];
    feedback.informativeText = arguments[3];
    if (!UserNotifications::center()->deliver(feedback))
        return fail(Failed, script + ": no notification service took the feedback");
    return Succeeded;
}

}  // namespace InstalledScripts
