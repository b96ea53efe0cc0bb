// Checks a big document out through the REST facade (discovery included) and
// has curl make the same POST to the same route of the benchmark server into
// the same folder, and fetch the same bytes from openssl's own server, the
// limit, in the same run. Prints the throughputs, their ratios and the client
// process's peak resident-memory growth during a check-out.
//   corvane-bench-checkout            100 MB, until the figures settle; fails below the targets
//   corvane-bench-checkout --small    a few MB, one run (CI keeps it working)
//   --v1                              against a server that offers only version 1

#include "BenchSupport.h"
#include "LimitServer.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "RestV1/RestApiVersion1.h"
#include "Session/Global.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

using namespace BenchSupport;

namespace {

const QString kDocument = QStringLiteral("LIB!1234.3");

class Benchmark : public TransferBenchmark {
public:
    using TransferBenchmark::TransferBenchmark;

private:
    bool prepareData() override
    {
        if (m_settings.version1)
            RestApiVersion1::install();
        m_document = m_server.documentPath();
        m_folder = Global::getDownloadDirectory();
        m_curlHeaders = writeCurlHeaders(m_folder + QStringLiteral("../curl-headers"),
                                         "Content-Type: application/json\nAccept: application/json\nX-Auth-Token: " +
                                             m_server.token().toUtf8() + '\n');
        if (!writeDocument(m_document, m_settings.size) || m_curlHeaders.isEmpty())
            return false;
        m_limit = std::make_unique<LimitServer>(QFileInfo(m_document).path(), m_server.certificateFile(),
                                                m_server.keyFile());
        if (!m_limit->isRunning())
            say("bench: " + m_limit->problems());
        return m_limit->isRunning();
    }

    // Every leg writes into an empty folder, so that none pays for replacing another's copy.
    void removeEarlierCopies()
    {
        QDir folder(m_folder);
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            folder.remove(name);
    }

    std::optional<ClientRun> clientRun() override
    {
        removeEarlierCopies();
        CorvaneRestApiServices facade(URLSession::shared());
        CheckoutResult result;
        const std::optional<ClientRun> measured = measureClient(
            [&] { result = facade.CheckoutDocument(kDocument, "Report", "docx", "JDOE", "JDOE"); });
        if (measured && (result.state != ApiReturnState::Success || !sameContent(result.filepath, m_document))) {
            say("bench: the check-out failed: " + result.errorDescription + ' ' + m_server.problems());
            return std::nullopt;
        }
        return measured;
    }

    std::optional<Timing> fetchWithCurl(const QStringList& request, const QString& what)
    {
        removeEarlierCopies();
        const QString target = m_folder + QStringLiteral("curl-copy.bin");
        return BenchSupport::curlRun(QStringList{"-sS", "--fail", "--cacert", m_server.caFile(), "-o", target} + request,
                                     [&] { return sameContent(target, m_document); },
                                     "bench: curl's copy from " + what + " differs from the document");
    }

    std::optional<Timing> curlRun() override
    {
        const QString tree = m_settings.version1 ? "/api/v1/" : "/api/v2/customers/42/libraries/LIB/";
        const QString url = m_server.baseUrl() + tree + "documents/" + kDocument + "/checkout";
        const QJsonObject request = m_settings.version1 ? QJsonObject{{"comment", "Checkout on Mac "}}
                                                        : QJsonObject{{"comments", "Checkout on Mac"},
                                                                      {"appname", "Vell for Mac"},
                                                                      {"due_date", "2024-03-05T14:07:09+01:00"}};
        const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
        return fetchWithCurl({"-X", "POST", "-H", '@' + m_curlHeaders, "--data-binary", QString::fromUtf8(body), url},
                             QStringLiteral("the check-out route"));
    }

    std::optional<Timing> limitRun() override
    {
        return fetchWithCurl({m_limit->urlOf(QFileInfo(m_document).fileName())},
                             QStringLiteral("openssl s_server"));
    }

    QString m_folder;
    QString m_curlHeaders;
    std::unique_ptr<LimitServer> m_limit;
};

}  // namespace

int main(int argc, char** argv)
{
    return benchMain<Benchmark>(argc, argv, QStringLiteral("checkout %1 MB through the facade"));
}
