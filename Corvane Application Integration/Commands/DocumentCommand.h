#pragma once

#include "Commands/CommandProtocol.h"
#include "Commands/ProfileFile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CheckInAndCheckOutManager;

// The part the download, check-out and check-in commands share: their list of
// document ids ("<library>!<number>.<version>").
class DocumentCommand : public CommandProtocol {
public:
    // An entry "docs" that is a list of texts becomes the ids; any other value,
    // or none, leaves no ids. An empty `params` keeps them. True when there is
    // at least one id.
    bool initialize(const QVariantMap& params) override;
    // True when there is at least one id; changes nothing.
    bool update() override;

    const std::optional<QStringList>& documentIDs() const { return m_documentIDs; }
    void setDocumentIDs(const std::optional<QStringList>& ids) { m_documentIDs = ids; }

protected:
    // Logs the begin line that every document command writes.
    static void logBeginExecute();

    // The run of an engine command: the begin line, then, when there are ids,
    // `step` for each id in order with a new engine, which goes after its id.
    using DocumentStep =
        std::function<void(CheckInAndCheckOutManager& engine, const QString& documentID, CommandResult& result)>;
    CommandResult forEachDocument(const DocumentStep& step) const;

private:
    std::optional<QStringList> m_documentIDs = QStringList();
};
