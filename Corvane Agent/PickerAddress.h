#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// The server's file-picker page as the agent's picker windows drive it: the
// request's query items, and the reply the page gives by navigating to an
// address whose query carries "action" and "selected".
namespace PickerAddress {

using QueryItems = QList<std::pair<QString, QString>>;

// The address with its query replaced by the items, in order, by the ordinary
// query rules (a blank becomes %20, a comma stays).
QString withQuery(const QString& address, const QueryItems& items);

// The address's query items: an item with a value sets its name (the later
// wins), an item without "=" removes it; no query gives an empty map.
QMap<QString, QString> replyItems(const QUrl& url);

// The reply's action, without blanks and line ends around it; none without "action".
std::optional<QString> actionOf(const QMap<QString, QString>& reply);

// The library of "<library>!<number>": the text before "!" when the id has
// exactly one, else the empty text.
QString getDatabase(const QString& id);

}  // namespace PickerAddress
