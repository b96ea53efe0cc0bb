// The property lists the suite reads from outside: the configuration the
// server hands out and the files under the user's and the administrator's
// folders, XML and binary alike.
#include "Platform/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PropertyList::fromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
