// Uploads a big file as a new version through the REST facade (discovery
// included) and has curl send the same multipart body with the same headers
// to the same route of the benchmark server, and to a route that reads the
// body and drops it, the limit, in the same run. Prints the throughputs,
// their ratios and the client process's peak resident-memory growth during
// an upload.
//   corvane-bench-upload            100 MB, until the figures settle; fails below the targets
//   corvane-bench-upload --small    a few MB, one run (CI keeps it working)
//   --v1                            against a server that offers only version 1

#include "BenchSupport.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Rest/UploadProfile.h"
#include "RestV1/RestApiVersion1.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace BenchSupport;

namespace {

const QString kDocument = QStringLiteral("LIB!1234.2");

class Benchmark : public TransferBenchmark {
public:
    using TransferBenchmark::TransferBenchmark;

private:
    bool prepareData() override
    {
        if (m_settings.version1)
            RestApiVersion1::install();
        m_document = CorvaneTest::currentHome().home() + QStringLiteral("/Report (1234.v2).docx");
        return writeDocument(m_document, m_settings.size) && writeCurlBody() && !m_curlHeaders.isEmpty();
    }

    // The body and the header fields the client sends, written to files for curl.
    bool writeCurlBody()
    {
        ApiHelper helper;
        const QString boundary = helper.generateBoundary();
        QJsonObject profile{{"name", "Report"}, {"author", "JDOE"}, {"operator", "JDOE"}, {"class", "DOC"},
                            {"extension", "docx"}, {"size", m_settings.size},
                            {"file_edit_date", UploadProfile::fileEditDate(m_document, "BENCH").value_or(QString())}};
        if (m_settings.version1)
            profile.insert("database", "LIB");
        const QByteArray profileData =
            QJsonDocument(QJsonObject{{"doc_profile", profile}, {"warnings_for_required_and_disabled_fields", true}})
                .toJson(QJsonDocument::Indented);
        QFile source(m_document);
        QFile body(m_document + QStringLiteral(".body"));
        if (!source.open(QIODevice::ReadOnly) || !body.open(QIODevice::WriteOnly))
            return false;
        body.write(helper.createBodyHead(boundary, profileData, QStringLiteral("Report (1234.v2).docx")));
        while (!source.atEnd())
            body.write(source.read(kMebibyte));
        body.write(helper.createBodyTail(boundary));
        m_curlBody = body.fileName();
        m_curlHeaders = writeCurlHeaders(m_document + QStringLiteral(".headers"),
                                         "Content-Type: multipart/form-data; boundary=" + boundary.toUtf8() +
                                             "\nAccept: application/json\nConnection: Keep-Alive\nX-Auth-Token: " +
                                             m_server.token().toUtf8() + '\n');
        return body.flush();
    }

    // No leg may pass on the file an earlier one left.
    void removeReceived() { QFile::remove(m_server.receivedPath()); }
    bool receivedTheFile() const { return sameContent(m_server.receivedPath(), m_document); }

    std::optional<ClientRun> clientRun() override
    {
        removeReceived();
        CorvaneRestApiServices facade(URLSession::shared());
        NewVersionResult result;
        const std::optional<ClientRun> measured = measureClient(
            [&] { result = facade.UploadDocumentAsNewVersion(kDocument, m_document, {}, false, {}, {}, true); });
        if (measured && (result.state != ApiReturnState::Success || !receivedTheFile())) {
            say("bench: the upload failed: " + result.errorDescription + ' ' + m_server.problems());
            return std::nullopt;
        }
        return measured;
    }

    std::optional<Timing> sendWithCurl(const QString& url, const std::function<bool()>& delivered)
    {
        removeReceived();
        return BenchSupport::curlRun({"-sS", "--fail", "-o", "/dev/null", "--cacert", m_server.caFile(), "-X", "POST",
                                      "-H", '@' + m_curlHeaders, "-H", "Expect:", "-T", m_curlBody, url},
                                     delivered, "bench: the version curl sent differs from the file");
    }

    std::optional<Timing> curlRun() override
    {
        const QString tree = m_settings.version1 ? "/api/v1/" : "/api/v2/customers/42/libraries/LIB/";
        return sendWithCurl(m_server.baseUrl() + tree + "documents/" + kDocument + "/versions",
                            [this] { return receivedTheFile(); });
    }

    // The sink reads the body and drops it; curl's --fail has seen it answer.
    std::optional<Timing> limitRun() override
    {
        return sendWithCurl(m_server.baseUrl() + QStringLiteral("/discard"), [] { return true; });
    }

    QString m_curlBody;
    QString m_curlHeaders;
};

}  // namespace

int main(int argc, char** argv)
{
    return benchMain<Benchmark>(argc, argv, QStringLiteral("new-version upload of %1 MB through the facade"));
}
