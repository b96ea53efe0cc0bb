// corvane-test-log-writer <bundle name> <writer tag> <line count> <size limit in KiB>
// Appends <line count> numbered lines through the shared writer, as one
// instance of a program does, and exits 0.
#include "Foundation/Log.h"
#include "Platform/ProgramIdentity.h"

#include <QString>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    ProgramIdentity::set(QString(), QString::fromLocal8Bit(argv[1]), QString());
    const QString tag = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    Log& log = Log::logger();
    log.setMaxFileSize(std::strtoull(argv[4], nullptr, 10));
    log.setPrintToConsole(false);
    const QString padding(40, QLatin1Char('x'));
    for (int i = 0; i < count; ++i)
        log.write(QStringLiteral("%1 %2 %3 end").arg(tag).arg(i).arg(padding));
    return 0;
}
