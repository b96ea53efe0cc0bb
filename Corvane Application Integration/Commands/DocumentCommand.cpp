/*
 * Keeps the ids of a command and runs its step over them. initialize() reads the ids and answers
 * through update(); forEachDocument() then hands the step one result to fill, so the step alone
 * decides which lists grow.
 */
#include "Commands/DocumentCommand.h"

#include "Engine/CheckInAndCheckOutManager.h"
#include "Session/Global.h"

#include <QVariantList>

namespace {

// Only a list whose every entry is a text counts; a number among them is not
// taken for an id.
std::optional<QStringList> textListOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList texts;
    for (const QVariant& entry : value.toList()) {
        if (entry.typeId() != QMetaType::QString)
            return std::nullopt;
        texts << entry.toString();
    }
    return texts;
}

}  // namespace

bool DocumentCommand::initialize(const QVariantMap& params)
{
    // A non-empty map without "docs" yields an invalid value, which textListOf() turns into none,
    // so ids set earlier are dropped.
    if (!params.isEmpty())
        m_documentIDs = textListOf(params.value(QStringLiteral("docs")));
    return update();
}

bool DocumentCommand::update()
{
    return m_documentIDs && !m_documentIDs->isEmpty();
}

void DocumentCommand::logBeginExecute()
{
    CORVANE_LOG(QStringLiteral("**Begin execute"), LogLevel::Info, QStringLiteral("cvAI:DWN"));
}

CommandResult DocumentCommand::forEachDocument(const DocumentStep& step) const
{
    logBeginExecute();
    CommandResult result;
    if (!m_documentIDs)
        return result;
    for (const QString& documentID : *m_documentIDs) {
        // Made inside the loop, so nothing an engine object holds for one document carries over to
        // the next.
        CheckInAndCheckOutManager engine;
        step(engine, documentID, result);
    }
    return result;
}
