#include "Engine/CheckOutLock.h"

#include "Platform/FileLock.h"
#include "Platform/PrivateFolder.h"

#include <QUrl>

#include <chrono>

namespace {

// Longer than a run holds it while the server answers: a request and a release, each within its time-out.
constexpr std::chrono::seconds kPatience{130};

// One lock per document whatever its version: the server checks a document out, not one of its versions.
QString lockFileOf(const QString& documentID)
{
    const QString folder = PrivateFolder::ensureSubfolder(QStringLiteral("check-outs"));
    if (folder.isEmpty())
        return {};
    const qsizetype bang = documentID.indexOf(QLatin1Char('!'));
    const qsizetype dot = documentID.lastIndexOf(QLatin1Char('.'));
    const QString document = bang >= 0 && dot > bang ? documentID.left(dot) : documentID;
    return folder + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(document)) +
           QStringLiteral(".lock");
}

}  // namespace

CheckOutLock::CheckOutLock(const QString& documentID)
{
    const QString file = lockFileOf(documentID);
    if (!file.isEmpty())
        m_lock = FileLock::takeWithin(file, kPatience);
}

CheckOutLock::~CheckOutLock() = default;

bool CheckOutLock::held() const { return m_lock != nullptr; }
