// corvane-testserver: the loopback HTTPS document server for tests and the demo.

#include "DataSetLoader.h"
#include "TestServer.h"
#include "TlsSetup.h"

#include "Platform/PrivateFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Returns 1 so that main can hand it on as the exit status. Qt::endl flushes, so the message is
// written before the program ends.
int fail(const QString& problem)
{
    QTextStream(stderr) << "corvane-testserver: " << problem << Qt::endl;
    return 1;
}

// Reused across runs, so a demo user trusts the CA once; in the user's private
// folder, where no other user can plant an authority of their own.
QString defaultCaFolder()
{
    // An empty result becomes the default of --ca-dir, and main stops on it unless the command
    // line names a folder.
    const QString folder = PrivateFolder::ensure();
    return folder.isEmpty() ? QString() : folder + "/testserver-ca";
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("corvane-testserver");

    QCommandLineParser parser;
    parser.setApplicationDescription("Loopback HTTPS document server for tests and the demo.");
    parser.addHelpOption();
    const QCommandLineOption port("port", "Port on 127.0.0.1; 0 picks a free one (default).", "port", "0");
    const QCommandLineOption data("data", "JSON data set to serve.", "file",
                                  QStringLiteral(CORVANE_TESTSERVER_DEFAULT_DATA));
    // The default is worked out before the command line is parsed, so the private folder is asked
    // for even when --ca-dir is given.
    const QCommandLineOption caDir("ca-dir", "Folder for the CA and server certificate (made when missing).",
                                   "folder", defaultCaFolder());
    const QCommandLineOption requestLog("request-log", "Also append every request to this JSON-lines file.", "file");
    const QCommandLineOption authorizeMode("authorize-mode", "OAuth2 sign-in page: auto (approve at once) or form.",
                                           "mode", "auto");
    const QCommandLineOption state("state",
                                   "Keep the documents in this file across restarts: served in place of --data "
                                   "once it exists, written after every change.",
                                   "file");
    parser.addOptions({port, data, caDir, requestLog, authorizeMode, state});
    // process() ends the program itself on --help or an unknown option, so the code below sees
    // only a command line that parsed.
    parser.process(app);

    bool portOk = false;
    // toUInt refuses empty, negative and non-numeric text. The upper limit protects the cast to
    // quint16 further down: 65536 would wrap to 0 and silently pick a free port.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber > 65535)
        return fail("bad port " + parser.value(port));

    if (parser.value(caDir).isEmpty())
        return fail("the private folder " + PrivateFolder::path() + " cannot be used for the certificate authority");
    QString problem;
    const QString stateFile = parser.value(state);
    // The first run with --state finds no file and starts from --data; later runs resume from what
    // was written.
    const bool resumed = !stateFile.isEmpty() && QFileInfo::exists(stateFile);
    auto model = TestServer::loadDataSet(resumed ? stateFile : parser.value(data), &problem);
    if (!model)
        return fail(problem);
    const auto tls = TestServer::setUpTls(parser.value(caDir), &problem);
    if (!tls)
        return fail(problem);

    // The model is moved into the server here and must not be read through this variable
    // afterwards.
    TestServer::Server server(std::move(*model), parser.value(requestLog), stateFile);
    // applySwitches returns the problem as text and an empty string on success, so a bad
    // --authorize-mode ends the program before a port is opened.
    if (const QString bad = server.context().applySwitches({{"authorize_mode", parser.value(authorizeMode)}});
        !bad.isEmpty())
        return fail(bad);
    server.sslSetup(tls->configuration);
    const quint16 bound = server.listenOnLoopback(quint16(portNumber));
    if (bound == 0)
        return fail("cannot listen on 127.0.0.1:" + parser.value(port));

    if (server.listenForFrames() == 0)
        return fail("cannot listen on a second port of 127.0.0.1");
    if (server.listenWithoutTls() == 0)
        return fail("cannot listen on a third port of 127.0.0.1");

    QTextStream out(stdout);
    // The "listening" line comes last, after all three ports are open, and its Qt::endl flushes
    // the whole block. A program that waits for this line on a pipe has then received the other
    // lines too and can connect at once.
    out << "ca " << tls->caFile << '\n'
        << "frame-origin " << server.context().frameOrigin << '\n'
        << "plain-origin " << server.context().plainOrigin << '\n'
        << "listening " << server.context().origin << Qt::endl;
    return app.exec();
}
