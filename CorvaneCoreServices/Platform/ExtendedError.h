#pragma once

#include <cstddef>
#include <functional>

// The error of a plain GET through the REST facade that did not succeed. It has
// one case without payload, so any two values are equal and hash alike.
enum class ExtendedError { NetworkError };

inline size_t qHash(ExtendedError error, size_t seed = 0) noexcept
{
    return std::hash<ExtendedError>{}(error) ^ seed;
}
