// corvane-test-notifications <record>: the desktop's notification service in
// miniature, for the demo's sessions, which have none: it takes the session
// bus's notification service name and appends each notice to the record as a
// line of JSON. It prints "ready" once it has the name.
#include "Support/FakeNotificationService.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() != 1) {
        QTextStream(stderr) << "usage: corvane-test-notifications <record file>" << Qt::endl;
        return 64;
    }
    return CorvaneTest::serveEveryonesNotifications(arguments.first());
}
