#pragma once

#include "Rest/RestApiProtocol.h"

#include <QJsonValue>
#include <QString>

#include <source_location>

// A document's check-out state as both REST clients read it from the
// document's profile. The clients name the in-use flag and word their log
// lines differently; the reading itself is the same.
namespace RestCheckOutState {

// What one client calls the in-use flag and how it logs the reading, at
// Debug under `tag`. An empty line is not written.
struct Reading {
    const char* tag;
    const char* inUseMember;
    QString assigningBegins;
    QString assigningEnds;
    QString inUseBegins;
    QString inUseEnds;
    // Followed by the holder's description once it is taken.
    QString describedAs;
};

// All seven members with their types ("is_checked_out", "name", the in-use
// flag, "extension", "access", "operator" and "author" of "data"), or
// nothing is taken; then Success. A document in use also gives its holder
// ("in_use_by") and the holder's description, when the reply names one.
void read(CheckedOutResult& result, const QJsonValue& json, const Reading& reading,
          std::source_location where = std::source_location::current());

}  // namespace RestCheckOutState
