#pragma once

#include "Links/CVLHandler.h"
#include "Session/SourceLog.h"

#include <QString>
#include <QStringList>

#include <source_location>

// What the delegate's files share: their log tags, the one-line log helper,
// and how a list of launch entries shows in a line.
namespace AppDelegateSupport {

inline constexpr const char* kLaunchTag = "cvAI:CVL";
inline constexpr const char* kLoadTag = "cvAI:SPLASH:LOAD";
inline constexpr const char* kStartUpTag = "cvAI:SPLASH:CVL";
inline constexpr const char* kSplashTag = "cvAI:SPLASH";
inline constexpr const char* kCommonTag = "cvAI:CMMN";

inline void log(const QString& message, LogLevel level, const char* tag,
                std::source_location where = std::source_location::current())
{
    SourceLog::writeAt(message, level, tag, where);
}

// Entries may be links of any length: each shows as CVLHandler::logged() has it.
inline QString joined(const QStringList& list)
{
    QStringList shown;
    for (const QString& entry : list)
        shown << CVLHandler::logged(entry);
    return QStringLiteral("[") + shown.join(QStringLiteral(", ")) + QStringLiteral("]");
}

}  // namespace AppDelegateSupport
