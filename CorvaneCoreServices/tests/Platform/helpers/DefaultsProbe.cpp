// Works on a user-defaults suite from a process of its own:
//   corvane-defaults-probe set <suite> <key> <value>     exit 0 when stored
//   corvane-defaults-probe get <suite> <key>             prints "value <value>" or "absent"
//   corvane-defaults-probe fill <suite> <prefix> <count> stores <prefix><i> = i for each i
// Keys and values are in the form of VariantArgument.h, as a command line cannot carry NUL.
#include "Platform/UserDefaults.h"

#include "VariantArgument.h"

#include <cstdio>
#include <cstring>

namespace {

int set(UserDefaults suite, const char* key, const char* value)
{
    return suite.setValue(VariantArgument::decode(key).toString(), VariantArgument::decode(value)) ? 0 : 1;
}

int get(const UserDefaults& suite, const char* key)
{
    const auto value = suite.value(VariantArgument::decode(key).toString());
    if (value)
        std::printf("value %s\n", VariantArgument::encode(*value).constData());
    else
        std::printf("absent\n");
    return 0;
}

int fill(UserDefaults suite, const char* prefix, const char* count)
{
    const int total = QByteArray(count).toInt();
    for (int i = 0; i < total; ++i) {
        if (!suite.setValue(QString::fromUtf8(prefix) + QString::number(i), qint64(i)))
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "set") == 0)
        return set(UserDefaults(QString::fromUtf8(argv[2])), argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "get") == 0)
        return get(UserDefaults(QString::fromUtf8(argv[2])), argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "fill") == 0)
        return fill(UserDefaults(QString::fromUtf8(argv[2])), argv[3], argv[4]);
    std::fprintf(stderr, "usage: corvane-defaults-probe set|get|fill <suite> ...\n");
    return 2;
}
