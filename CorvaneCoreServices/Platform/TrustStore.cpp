#include "Platform/TrustStore.h"

#include <QByteArray>
#include <QtGlobal>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <mutex>
#include <optional>

#include <sys/stat.h>

using TrustStore::Source;

namespace {

// libcurl's own bundle and folder, which stay what the library was built with.
struct BuiltIn {
    QByteArray file;
    QByteArray folder;
};

QByteArray builtIn(CURL* handle, CURLINFO what)
{
    char* path = nullptr;
    return curl_easy_getinfo(handle, what, &path) == CURLE_OK && path ? QByteArray(path) : QByteArray();
}

const BuiltIn& builtInPaths()
{
    static const BuiltIn paths = [] {
        BuiltIn found;
        if (CURL* handle = curl_easy_init()) {
            found = {builtIn(handle, CURLINFO_CAINFO), builtIn(handle, CURLINFO_CAPATH)};
            curl_easy_cleanup(handle);
        }
        return found;
    }();
    return paths;
}

// Debian's libcurl does not read SSL_CERT_FILE by itself; OpenSSL's tools and
// the tests' own authority rely on it.
QByteArray namedFile()
{
    return qgetenv("SSL_CERT_FILE");
}

// The store libcurl would make for the source, with the same checks of a chain.
X509_STORE* storeOf(const Source& source)
{
    X509_STORE* store = X509_STORE_new();
    if (!store || X509_STORE_load_file(store, source.file.constData()) != 1 ||
        (!source.folder.isEmpty() && X509_STORE_load_path(store, source.folder.constData()) != 1)) {
        X509_STORE_free(store);
        return nullptr;
    }
    // Issuers of the store before those the server sends; an intermediate of the store counts as an anchor.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

struct Shared {
    std::mutex mutex;
    std::optional<Source> source;
    X509_STORE* store = nullptr;
};

// A reference to the store for the source, made when it is not the one held.
X509_STORE* sharedStore(const Source& source)
{
    // Never destroyed: a connection of a detached task may still start while the process exits.
    static Shared* const shared = new Shared;
    std::lock_guard guard(shared->mutex);
    if (!shared->store || shared->source != source) {
        X509_STORE* made = storeOf(source);
        if (!made)
            return nullptr;
        X509_STORE_free(shared->store);
        shared->store = made;
        shared->source = source;
    }
    return X509_STORE_up_ref(shared->store) == 1 ? shared->store : nullptr;
}

CURLcode useSharedStore(CURL*, void* sslContext, void*)
{
    const std::optional<Source> source = TrustStore::current();
    X509_STORE* store = source ? sharedStore(*source) : nullptr;
    if (!store)
        return CURLE_SSL_CACERT_BADFILE;
    // The context takes over the reference and lets go of the empty store it had.
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);
    return CURLE_OK;
}

}  // namespace

bool TrustStore::Source::operator==(const Source& other) const
{
    return file == other.file && folder == other.folder && device == other.device && inode == other.inode &&
           size == other.size && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::optional<Source> TrustStore::current()
{
    Source source;
    source.file = namedFile();
    if (source.file.isEmpty())
        source.file = builtInPaths().file;
    source.folder = builtInPaths().folder;
    struct stat status {};
    if (source.file.isEmpty() || ::stat(source.file.constData(), &status) != 0)
        return std::nullopt;
    source.device = status.st_dev;
    source.inode = status.st_ino;
    source.size = status.st_size;
    source.modified = status.st_mtim;
    return source;
}

void TrustStore::apply(CURL* handle)
{
    if (curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, useSharedStore) == CURLE_OK) {
        // libcurl reads nothing itself, so the context comes to the callback without authorities.
        curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
        return;
    }
    const QByteArray file = namedFile();
    if (!file.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, file.constData());
}
