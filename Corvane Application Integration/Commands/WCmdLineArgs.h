#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Reads a link given on the command line as "<program> /L <link>". Nothing in
// the application makes one; the open events take links out of the arguments.
class WCmdLineArgs {
public:
    WCmdLineArgs(std::int32_t argc, std::optional<QStringList> args);

    // The link found by Parse(); empty before.
    const QString& cvl() const { return _cvl; }
    // With at least three arguments, takes the third when the second is
    // exactly "/L"; with another second argument logs that it is no link.
    void Parse();

    std::int32_t argc;

private:
    std::optional<QStringList> arguments;
    QString _cvl;
};
