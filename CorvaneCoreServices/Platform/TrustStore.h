#pragma once

#include <curl/curl.h>

// The authorities a TLS connection checks its peer against: the file that
// SSL_CERT_FILE names (else libcurl's built-in bundle) and libcurl's built-in
// folder of hashed certificates. Reading and parsing a system bundle of a few
// hundred authorities costs tens of milliseconds, which libcurl would pay on
// every connection, and a data task opens one or more of its own; so they are
// read once and shared by every connection of the process, and read again
// only when the variable names another file or the file is replaced.
namespace TrustStore {

// Has `handle`'s connections take the shared authorities; where the TLS
// library behind libcurl takes no store from outside, `handle` is told the
// file and reads it itself.
void apply(CURL* handle);

}  // namespace TrustStore
