// Checks a big document out through the REST facade (discovery included) and
// has curl make the same POST to the same route into the same folder, in the
// same run. Prints the median throughput ratio of the client against curl and
// the client process's peak resident-memory growth during a check-out.
//   corvane-bench-checkout            100 MB, five runs; fails below the targets
//   corvane-bench-checkout --small    a few MB, one run (CI keeps it working)
//   --v1                              against a server that offers only version 1

#include "BenchSupport.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "RestV1/RestApiVersion1.h"
#include "Session/Global.h"
#include "Support/TestHome.h"
#include "TestServerFixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace BenchSupport;

namespace {

class Benchmark : public ServerBenchmark {
public:
    using ServerBenchmark::ServerBenchmark;

private:
    bool prepareData() override
    {
        if (m_settings.version1) {
            RestApiVersion1::install();
            if (!m_server.setSwitches({{"discovery", "v1-only"}}))
                return false;
        }
        m_token = signIn(m_server);
        const QJsonObject added =
            m_server.control("POST", "/_test/documents/LIB!1234/versions", {{"size", double(m_settings.size)}})
                .value("data")
                .toObject();
        m_documentID = added.value("id").toString();
        m_sha256 = added.value("sha256").toString();
        m_folder = Global::getDownloadDirectory();
        m_curlHeaders = writeCurlHeaders(m_folder + QStringLiteral("../curl-headers"),
                                         "Content-Type: application/json\nAccept: application/json\nX-Auth-Token: " +
                                             m_token.toUtf8() + '\n');
        return !m_documentID.isEmpty() && !m_token.isEmpty() && !m_curlHeaders.isEmpty();
    }

    void removeEarlierCopies()
    {
        QDir folder(m_folder);
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            folder.remove(name);
    }

    std::optional<double> clientSeconds() override
    {
        removeEarlierCopies();
        CorvaneRestApiServices facade(URLSession::shared());
        CheckoutResult result;
        const std::optional<ClientRun> measured = measureClient(
            [&] { result = facade.CheckoutDocument(m_documentID, "Report", "docx", "JDOE", "JDOE"); });
        if (!measured)
            return std::nullopt;
        m_lastGrowthKiB = measured->growthKiB;
        if (result.state != ApiReturnState::Success || sha256Of(result.filepath) != m_sha256) {
            say("bench: the check-out failed: " + result.errorDescription);
            return std::nullopt;
        }
        return measured->seconds;
    }

    std::optional<double> curlSeconds() override
    {
        const QString tree = m_settings.version1 ? "/api/v1/" : "/api/v2/customers/42/libraries/LIB/";
        const QString url = m_server.baseUrl() + tree + "documents/" + m_documentID + "/checkout";
        const QJsonObject request = m_settings.version1 ? QJsonObject{{"comment", "Checkout on Mac "}}
                                                        : QJsonObject{{"comments", "Checkout on Mac"},
                                                                      {"appname", "Vell for Mac"},
                                                                      {"due_date", "2024-03-05T14:07:09+01:00"}};
        const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
        const QString target = m_folder + QStringLiteral("curl-peer.bin");
        return BenchSupport::curlSeconds({"-sS", "--fail", "--cacert", m_server.caFile(), "-X", "POST", "-H",
                                          '@' + m_curlHeaders, "--data-binary", QString::fromUtf8(body), "-o", target,
                                          url},
                                         [&] { return sha256Of(target) == m_sha256; },
                                         "bench: curl's copy differs from the server's document");
    }

    QString m_documentID;
    QString m_folder;
};

}  // namespace

int main(int argc, char** argv)
{
    return benchMain<Benchmark>(argc, argv, QStringLiteral("checkout %1 MB through the facade"));
}
