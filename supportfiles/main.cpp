#include "InstalledScripts.h"

#include "Platform/ProgramIdentity.h"

#include <QCoreApplication>
#include <QFileInfo>

// Started through a link named after a script file: that name chooses the job.
int main(int argc, char** argv)
{
    // Taken before the application object, which would consume some arguments of its own.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString fileName = QFileInfo(QFile::decodeName(argv[0])).fileName();

    QCoreApplication application(argc, argv);
    ProgramIdentity::set(QStringLiteral("com.Corvane.CoreServices"), QStringLiteral("Corvane"),
                         QStringLiteral("Corvane"));
    return InstalledScripts::run(fileName, arguments);
}
