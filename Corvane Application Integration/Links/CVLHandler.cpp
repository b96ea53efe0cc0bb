#include "Links/CVLHandler.h"

#include "Foundation/DebugDescription.h"
#include "Foundation/ExtendString.h"
#include "Foundation/StandardOutput.h"
#include "Session/Global.h"

#include <array>

namespace {

const QString kTag = QStringLiteral("cvAI:CVL");
const QString kScheme = QStringLiteral("cvl:");

enum class Field { Server, Database, DocumentNumber, DocumentVersion, Latest, DocID, Command, Suffix, Verb, Action };

struct Key {
    const char16_t* name;
    Field field;
};

constexpr std::array<Key, 10> kKeys{{
    {u"dms", Field::Server},
    {u"lib", Field::Database},
    {u"num", Field::DocumentNumber},
    {u"ver", Field::DocumentVersion},
    {u"latest", Field::Latest},
    {u"docid", Field::DocID},
    {u"command", Field::Command},
    {u"suffix", Field::Suffix},
    {u"verb", Field::Verb},
    {u"action", Field::Action},
}};

const Key* keyNamed(const QString& name)
{
    for (const Key& key : kKeys) {
        if (name == QStringView(key.name))
            return &key;
    }
    return nullptr;
}

}  // namespace

QString CVLHandler::logged(const QString& link)
{
    if (link.size() <= MaximumLoggedLength)
        return link;
    return link.left(MaximumLoggedLength) + QStringLiteral("... (%1 characters)").arg(link.size());
}

QString CVLHandler::getVerb() const
{
    return m_verb;
}

QStringList CVLHandler::GetDocumentObjectID() const
{
    if (!m_database.isEmpty() && !m_documentNumber.isEmpty())
        return {m_database + u'!' + m_documentNumber + u'.' + m_documentVersion};
    if (m_database.isEmpty() && m_documentNumber.isEmpty())
        return m_docID;
    return {};
}

bool CVLHandler::Parse(const QString& input)
{
    if (input.size() > MaximumLinkLength) {
        // The link itself stays out of the log: it is what makes the line too long.
        CORVANE_LOG(QStringLiteral("Ignore CVL uri longer than %1 characters : %2")
                        .arg(MaximumLinkLength)
                        .arg(input.size()),
                    LogLevel::Warning, kTag);
        return false;
    }
    CORVANE_LOG("Parse : " + logged(input), LogLevel::Info, kTag);
    const QString trimmed = input.trimmed();
    if (!trimmed.startsWith(kScheme)) {
        CORVANE_LOG(QStringLiteral("**Not an CVL uri"), LogLevel::Warning, kTag);
        return false;
    }
    const QString remainder = ExtendString::trimming(trimmed.mid(kScheme.size()), u"/");
    CORVANE_LOG("**cvl: " + logged(remainder), LogLevel::Warning, kTag);
    CORVANE_LOG("**input: " + logged(input), LogLevel::Warning, kTag);
    CORVANE_LOG(QStringLiteral("***Tokens***"), LogLevel::Warning, kTag);

    // A link of nothing but separators has thousands of tokens: a line for each
    // would bury the log and hold up the program.
    qsizetype tokens = 0;
    for (const QString& token : remainder.split(QStringLiteral("&&"))) {
        const bool logsToken = ++tokens <= MaximumLoggedTokens;
        if (logsToken)
            CORVANE_LOG("Token : " + logged(token), LogLevel::Warning, kTag);
        const QStringList parts = token.split(u'=');
        if (parts.size() >= 4) {
            if (logsToken)
                CORVANE_LOG("Ignore invalid entry in CVL uri : " + logged(token), LogLevel::Warning, kTag);
            continue;
        }
        if (parts.size() == 1 && keyNamed(parts[0])) {
            // A known key without "=" has no value to store.
            if (logsToken)
                CORVANE_LOG("Ignore entry without value in CVL uri : " + token, LogLevel::Warning, kTag);
            continue;
        }
        parseTokens(parts);
    }
    if (tokens > MaximumLoggedTokens)
        CORVANE_LOG(QStringLiteral("%1 more tokens not logged").arg(tokens - MaximumLoggedTokens), LogLevel::Warning,
                    kTag);

    m_verb = ExtendString::trimming(m_verb, u"?_").trimmed();
    CORVANE_LOG("Verb : " + logged(m_verb), LogLevel::Warning, kTag);
    return true;
}

void CVLHandler::parseTokens(const QStringList& parts)
{
    const Key* key = keyNamed(parts[0]);
    if (!key)
        return;
    const QString& value = parts[1];
    switch (key->field) {
    case Field::Server: m_server = value; break;
    case Field::Database: m_database = value; break;
    case Field::DocumentNumber: m_documentNumber = value; break;
    case Field::DocumentVersion: m_documentVersion = value; break;
    case Field::Latest: break;
    case Field::DocID: m_docID.append(value); break;
    case Field::Command: m_command = value; break;
    case Field::Suffix: m_suffix = value; break;
    case Field::Verb: m_verb = value; break;
    case Field::Action: m_action = value; break;
    }
}

bool CVLHandler::SendDocument(const QString& cvlLink) const
{
    if (m_server.isEmpty()) {
        CORVANE_LOG("Server is missing in cvl : " + logged(cvlLink), LogLevel::Warning, kTag);
        return false;
    }
    if (m_docID.isEmpty()) {
        CORVANE_LOG("DocID is missing in cvl : " + logged(cvlLink), LogLevel::Warning, kTag);
        return false;
    }
    if (m_command.isEmpty() && m_verb.isEmpty())
        CORVANE_LOG("Command/Verb is missing in cvl : " + logged(cvlLink), LogLevel::Warning, kTag);
    return true;
}

bool CVLHandler::OpenDocument(const QString& cvlLink) const
{
    const struct {
        const QString& value;
        const char* message;
    } required[] = {
        {m_server, "Server is missing in cvl : "},
        {m_database, "Database is missing in cvl : "},
        {m_documentNumber, "Document Number is missing in cvl : "},
        {m_documentVersion, "Document Version is missing in cvl : "},
    };
    for (const auto& field : required) {
        if (field.value.isEmpty()) {
            CORVANE_LOG(QString::fromLatin1(field.message) + logged(cvlLink), LogLevel::Warning, kTag);
            return false;
        }
    }
    if (m_command.isEmpty() && m_verb.isEmpty()) {
        CORVANE_LOG("Command/Verb is missing in cvl : " + logged(cvlLink), LogLevel::Warning, kTag);
        if (m_action.isEmpty()) {
            CORVANE_LOG("Action is missing in cvl : " + logged(cvlLink), LogLevel::Warning, kTag);
            return false;
        }
    }
    printLine(debugDescription(GetDocumentObjectID()));
    return true;
}
