// Holds the local store from a process of its own, as another program of the
// suite would, until it is ended:
//   corvane-store-holder write <store file>       holds SQLite's write lock (BEGIN IMMEDIATE)
//   corvane-store-holder set-up <lock file>       holds the lock of the store's set-up
// Prints "held" once it holds the lock.
//   corvane-store-holder change <store file> <statement>
//                                                 runs the statement and ends
#include "Platform/FileLock.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

int holdUntilEnded()
{
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

int holdWriteLock(const QString& storeFile)
{
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    database.setDatabaseName(storeFile);
    QSqlQuery query(database);
    if (!database.open() || !query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        std::fprintf(stderr, "cannot lock %s: %s\n", qPrintable(storeFile), qPrintable(database.lastError().text()));
        return 1;
    }
    return holdUntilEnded();
}

int holdSetUpLock(const QString& lockFile)
{
    const std::unique_ptr<FileLock> lock = FileLock::tryToTake(lockFile);
    if (!lock) {
        std::fprintf(stderr, "cannot lock %s\n", qPrintable(lockFile));
        return 1;
    }
    return holdUntilEnded();
}

int change(const QString& storeFile, const QString& statement)
{
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    database.setDatabaseName(storeFile);
    QSqlQuery query(database);
    if (!database.open() || !query.exec(statement)) {
        std::fprintf(stderr, "cannot change %s: %s\n", qPrintable(storeFile), qPrintable(query.lastError().text()));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        return holdWriteLock(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "set-up") == 0)
        return holdSetUpLock(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "change") == 0)
        return change(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    std::fprintf(stderr, "usage: corvane-store-holder write <store file> | set-up <lock file> | change <store file> "
                         "<statement>\n");
    return 2;
}
