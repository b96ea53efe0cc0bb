#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The shape of a binary property list ("bplist00"), read from its object table
// before libplist builds it. libplist descends into nested arrays and
// dictionaries by recursion, and builds an object once for every reference to
// it, so a file of a few hundred bytes could otherwise take the reader's stack
// (deep nesting, or a reference cycle) or its memory (objects that refer twice
// to the level below). The walk keeps its own stack, bounded by the depth.
namespace BinaryPropertyListShape {

bool isBinary(const QByteArray& bytes);

// Why the file is refused: malformed, nested deeper than `maximumDepth` arrays,
// sets and dictionaries, or more than `maximumValues` values once every
// reference is followed. None when it may be read.
std::optional<QString> problem(const QByteArray& bytes, int maximumDepth, std::uint64_t maximumValues);

}  // namespace BinaryPropertyListShape
