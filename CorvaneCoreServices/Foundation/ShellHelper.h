#pragma once

#include <QString>

#include <cstdint>

// What the shell extension asks of the framework.
class ShellExtensionProtocol {
public:
    virtual ~ShellExtensionProtocol() = default;

    virtual bool openCustomApp(const QString& fileName, qint32 processID) = 0;
    virtual bool launchApplication(const QString& application, const QString& second, const QString& third,
                                   std::uint64_t fourth) = 0;
};

// Passes a document to the watcher; in a unit-test run it sends nothing.
class ShellHelper : public ShellExtensionProtocol {
public:
    ShellHelper();

    // Always true.
    bool openCustomApp(const QString& fileName, qint32 processID) override;
    // In the agent or the integration application, hands `application` on with
    // process id 0; false in any other program. The further arguments are not used.
    bool launchApplication(const QString& application, const QString& second, const QString& third,
                           std::uint64_t fourth) override;

private:
    const bool unitTesting;
};
