#include "Platform/FileMagic.h"

#include <QFile>

#include <magic.h>

#include <memory>

namespace {

struct CookieCloser {
    void operator()(magic_t cookie) const { magic_close(cookie); }
};

}  // namespace

std::optional<QString> FileMagic::mimeType(const QString& path)
{
    // A cookie is not safe to share between threads, so each call has its own.
    const std::unique_ptr<std::remove_pointer_t<magic_t>, CookieCloser> cookie(
        magic_open(MAGIC_MIME_TYPE | MAGIC_SYMLINK | MAGIC_ERROR));
    if (!cookie || magic_load(cookie.get(), nullptr) != 0)
        return std::nullopt;
    const char* type = magic_file(cookie.get(), QFile::encodeName(path).constData());
    if (!type)
        return std::nullopt;
    const QString text = QString::fromUtf8(type).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}
