#pragma once

#include <QString>

#include <optional>

// One segment of a REST path made from an id or a library name. The characters
// a path segment may hold as they are stay (so "LIB!1234.2" goes unchanged);
// "/", "?", "#", "%" and any other byte are percent-encoded, so an id can never
// reach another resource than its own.
namespace RestPathSegment {

// None for an id no request may carry: one holding a blank or a control
// character, or one that is "." or ".." (a step out of its place in the path).
// The empty id gives the empty segment.
std::optional<QString> encode(const QString& id);

}  // namespace RestPathSegment
