// Uploads a big file as a new version through the REST facade (discovery
// included) and has curl send the same multipart body with the same headers
// to the same route, in the same run. Prints the median throughput ratio of
// the client against curl and the client process's peak resident-memory
// growth during an upload.
//   corvane-bench-upload            100 MB, five runs; fails below the targets
//   corvane-bench-upload --small    a few MB, one run (CI keeps it working)
//   --v1                            against a server that offers only version 1

#include "BenchSupport.h"
#include "Platform/URLSession.h"
#include "Rest/CorvaneRestApiServices.h"
#include "Rest/UploadProfile.h"
#include "RestV1/RestApiVersion1.h"
#include "Session/ApiHelper.h"
#include "Session/Global.h"
#include "Support/TestHome.h"
#include "TestServerFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>

using namespace BenchSupport;

namespace {

const QString kDocument = QStringLiteral("LIB!1234.2");

class Benchmark {
public:
    explicit Benchmark(Settings settings)
        : m_settings(settings)
    {
    }

    bool prepare()
    {
        if (!useServer(m_server))
            return false;
        if (m_settings.version1)
            RestApiVersion1::install();
        m_file = CorvaneTest::currentHome().home() + QStringLiteral("/Report (1234.v2).docx");
        return writeFile() && writeCurlBody();
    }

    std::optional<Run> run()
    {
        const std::optional<double> client = clientSeconds();
        const std::optional<double> peer = client ? curlSeconds() : std::nullopt;
        if (!client || !peer)
            return std::nullopt;
        return Run{*peer / *client, m_lastGrowthKiB};
    }

private:
    // Bytes that differ along the file, so that no layer can shortcut them.
    bool writeFile()
    {
        QFile file(m_file);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QByteArray block(kMebibyte, Qt::Uninitialized);
        for (qint64 written = 0; written < m_settings.size; written += block.size()) {
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = char((quint32(written + i) * 2654435761u) >> 24);
            file.write(block.constData(), std::min<qint64>(block.size(), m_settings.size - written));
        }
        file.close();
        m_sha256 = sha256Of(m_file);
        return !m_sha256.isEmpty();
    }

    // The body the client sends, written to a file for curl.
    bool writeCurlBody()
    {
        ApiHelper helper;
        m_boundary = helper.generateBoundary();
        QJsonObject profile{{"name", "Report"}, {"author", "JDOE"}, {"operator", "JDOE"}, {"class", "DOC"},
                            {"extension", "docx"}, {"size", m_settings.size},
                            {"file_edit_date", UploadProfile::fileEditDate(m_file, "BENCH").value_or(QString())}};
        if (m_settings.version1)
            profile.insert("database", "LIB");
        const QByteArray profileData =
            QJsonDocument(QJsonObject{{"doc_profile", profile}, {"warnings_for_required_and_disabled_fields", true}})
                .toJson(QJsonDocument::Indented);
        QFile source(m_file);
        QFile body(m_file + QStringLiteral(".body"));
        if (!source.open(QIODevice::ReadOnly) || !body.open(QIODevice::WriteOnly))
            return false;
        body.write(helper.createBodyHead(m_boundary, profileData, QStringLiteral("Report (1234.v2).docx")));
        while (!source.atEnd())
            body.write(source.read(kMebibyte));
        body.write(helper.createBodyTail(m_boundary));
        m_curlBody = body.fileName();
        return true;
    }

    // curl's headers, the token among them, in a file: never on its command line.
    bool writeCurlHeaders()
    {
        QFile headers(m_file + QStringLiteral(".headers"));
        if (!headers.open(QIODevice::WriteOnly))
            return false;
        headers.write("Content-Type: multipart/form-data; boundary=" + m_boundary.toUtf8() +
                      "\nAccept: application/json\nConnection: Keep-Alive\nX-Auth-Token: " + m_token.toUtf8() + '\n');
        m_curlHeaders = headers.fileName();
        return true;
    }

    // The bytes of the version that the last upload made, checked by their hash.
    bool latestVersionHolds() const
    {
        const QJsonArray versions =
            m_server.control("GET", "/_test/documents/LIB!1234").value("data").toObject().value("versions").toArray();
        return !versions.isEmpty() && versions.last().toObject().value("sha256").toString() == m_sha256;
    }

    // The server keeps every version in memory: each upload starts from the data
    // set, and so with a token of its own (and its switches set again).
    bool resetServer()
    {
        m_server.control("POST", "/_test/reset");
        if (m_settings.version1 && !m_server.setSwitches({{"discovery", "v1-only"}}))
            return false;
        m_token = signIn(m_server);
        return !m_token.isEmpty() && writeCurlHeaders();
    }

    std::optional<double> clientSeconds()
    {
        if (!resetServer())
            return std::nullopt;
        CorvaneRestApiServices facade(URLSession::shared());
        const qint64 before = statusKiB("VmRSS");
        if (!resetPeakMemory() || before < 0) {
            say("bench: cannot read the process's memory figures");
            return std::nullopt;
        }
        const Clock::time_point start = Clock::now();
        const NewVersionResult result = facade.UploadDocumentAsNewVersion(kDocument, m_file, {}, false, {}, {}, true);
        const double seconds = secondsSince(start);
        m_lastGrowthKiB = statusKiB("VmHWM") - before;
        if (result.state != ApiReturnState::Success || !latestVersionHolds()) {
            say("bench: the upload failed: " + result.errorDescription);
            return std::nullopt;
        }
        return seconds;
    }

    std::optional<double> curlSeconds()
    {
        if (!resetServer())
            return std::nullopt;
        const QString tree = m_settings.version1 ? "/api/v1/" : "/api/v2/customers/42/libraries/LIB/";
        const QString url = m_server.baseUrl() + tree + "documents/" + kDocument + "/versions";
        QProcess curl;
        const Clock::time_point start = Clock::now();
        curl.start(QStringLiteral("curl"), {"-sS", "--fail", "-o", "/dev/null", "--cacert", m_server.caFile(), "-X",
                                            "POST", "-H", '@' + m_curlHeaders, "-H", "Expect:", "--data-binary",
                                            '@' + m_curlBody, url});
        if (!curl.waitForFinished(300000) || curl.exitCode() != 0) {
            say("bench: curl failed: " + QString::fromLocal8Bit(curl.readAllStandardError()));
            return std::nullopt;
        }
        const double seconds = secondsSince(start);
        if (!latestVersionHolds()) {
            say("bench: the version curl sent differs from the file");
            return std::nullopt;
        }
        return seconds;
    }

    Settings m_settings;
    CorvaneTest::TestServerFixture m_server;
    QString m_token;
    QString m_file;
    QString m_sha256;
    QString m_boundary;
    QString m_curlBody;
    QString m_curlHeaders;
    qint64 m_lastGrowthKiB = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    return benchMain<Benchmark>(argc, argv, QStringLiteral("new-version upload of %1 MB through the facade"));
}
