#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    // Started, ended by itself in time, and exited with status 0.
    bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
};

// Runs an executable with an argument list: no shell, so no argument is ever
// read as shell syntax. The process is always reaped; past the deadline it is killed.
class ProcessRunner {
public:
    ProcessRunner() = delete;

    static ProcessResult run(const QString& program, const QStringList& arguments,
                             std::optional<std::chrono::milliseconds> deadline = std::nullopt,
                             const QByteArray& standardInput = {});

    // Starts a program that outlives the caller, holding none of the caller's
    // descriptors, with the null device as its standard streams; gives its
    // process id, or none when it could not be started.
    static std::optional<qint64> startDetached(const QString& program, const QStringList& arguments);
};
