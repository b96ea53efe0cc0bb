#pragma once

#include "Engine/EngineResults.h"

#include <QString>
#include <QStringList>

#include <functional>

class CheckInAndCheckOutManager;

// What the insertion of server documents into a mail sends, by the action
// code of the mail client's command: "1" the documents as files, "2" their
// links, "3" both. The engine downloads them and composes the mail (unless the
// mail is a draft window's), logging each sending between its own two lines.
namespace AttachmentInsertion {

struct Request {
    QStringList documentIDs;
    QString serverName;
    QString mailClient;
    bool draftWindow = false;
};

// False for any other code, which sends nothing. `record` sees the outcome
// before the closing log line.
bool send(CheckInAndCheckOutManager& engine, const QString& action, const Request& request,
          const std::function<void(const MailSendResult&)>& record = {});

}  // namespace AttachmentInsertion
