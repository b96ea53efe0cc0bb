#pragma once

#include <QByteArray>

#include <optional>

#include <curl/curl.h>
#include <sys/stat.h>

// The authorities a TLS connection checks its peer against: the file that
// SSL_CERT_FILE names (else libcurl's built-in bundle) and libcurl's built-in
// folder of hashed certificates. Reading and parsing a system bundle of a few
// hundred authorities costs tens of milliseconds, which libcurl would pay on
// every connection; so they are read once and shared by every connection of
// the process, and read again only when the variable names another file or
// the file is replaced.
namespace TrustStore {

// Where the authorities come from, with what identifies the file's present content.
struct Source {
    QByteArray file;
    QByteArray folder;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const Source& other) const;
};

// The source as it is now; none when the file cannot be found. A connection
// or a TLS session checked against another source may no longer be trusted.
std::optional<Source> current();

// Has `handle`'s connections take the shared authorities; where the TLS
// library behind libcurl takes no store from outside, `handle` is told the
// file and reads it itself.
void apply(CURL* handle);

}  // namespace TrustStore
