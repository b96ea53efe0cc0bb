// A lean HTTPS server on 127.0.0.1 for the transfer benchmarks: it answers the
// routes a check-out and a check-in take, streaming the document from a file
// and the uploaded file to a file in large blocks, so that the client and curl
// are measured against each other and not against the pace of the test
// server, which keeps every version in memory.
//   corvane-stream-server --cert <pem> --key <pem> --token <token>
//                        --document <file> --received <file> [--v1-only]
// Prints "listening https://127.0.0.1:<port>" once it accepts connections, and
// serves until it is ended.
#include "HttpConnection.h"
#include "Routes.h"
#include "TlsStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using Context = std::unique_ptr<SSL_CTX, ContextFree>;

Context tlsContext(const std::string& certificate, const std::string& key)
{
    Context context(SSL_CTX_new(TLS_server_method()));
    if (!context || SSL_CTX_use_certificate_chain_file(context.get(), certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), key.c_str(), SSL_FILETYPE_PEM) != 1) {
        ERR_print_errors_fp(stderr);
        return nullptr;
    }
    return context;
}

// A listening socket on a free port of 127.0.0.1; -1 on failure.
int listenOnLoopback(uint16_t& port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket, 64) != 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1: %s\n", std::strerror(errno));
        return -1;
    }
    port = ntohs(address.sin_port);
    return socket;
}

void serve(SSL_CTX* context, int socket, const ServerSettings& settings)
{
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    TlsStream stream(context, socket);
    if (!stream.handshake())
        return;
    HttpConnection connection(stream);
    while (const std::optional<RequestHead> request = connection.nextRequest()) {
        if (!answer(connection, *request, settings) || !connection.keepsOpen())
            return;
    }
}

std::map<std::string, std::string> optionsOf(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--v1-only")
            options[name] = "yes";
        else if (i + 1 < argc)
            options[name] = argv[++i];
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::map<std::string, std::string> options = optionsOf(argc, argv);
    for (const char* required : {"--cert", "--key", "--token", "--document", "--received"}) {
        if (options[required].empty()) {
            std::fprintf(stderr, "corvane-stream-server: %s is missing\n", required);
            return 2;
        }
    }
    const Context context = tlsContext(options["--cert"], options["--key"]);
    uint16_t port = 0;
    const int listener = listenOnLoopback(port);
    if (!context || listener < 0)
        return 1;
    const ServerSettings settings{"https://127.0.0.1:" + std::to_string(port), options["--token"],
                                  options["--document"], options["--received"], options.count("--v1-only") > 0};
    std::printf("listening %s\n", settings.origin.c_str());
    std::fflush(stdout);
    for (;;) {
        const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            std::fprintf(stderr, "accept failed: %s\n", std::strerror(errno));
            return 1;
        }
        std::thread(serve, context.get(), socket, std::cref(settings)).detach();
    }
}
