#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

// The query of a page address, composed and read the way the suite's web
// dialogs expect it: every window that asks a server page for something builds
// its query here, so the server sees one encoding.
namespace UrlQuery {

// name=value pairs, in the order they are sent.
using Items = QList<QPair<QString, QString>>;

// The items joined by "&", names and values percent-encoded as a URL query
// requires: letters, digits, "-._~" and the characters a query item may hold
// as they are ("!$'()*,;:@/?") stay; a blank is "%20", and "&", "=", "#", "+"
// and every other byte of the UTF-8 text are written as %XX. So a comma stays
// a comma, and a value reads back as it was sent whether the reader decodes a
// "+" as a blank or not.
QString encode(const Items& items);

// `address` followed by "?" and the encoded items.
QString compose(const QString& address, const Items& items);

// The query items of an address in order: an item with a value sets its name,
// a later one replacing an earlier; an item without a value ("name", not
// "name=") removes its name. Values are percent-decoded and a plus sign stays
// a plus sign. Empty for an invalid address or one without a query.
QMap<QString, QString> parameters(const QUrl& url);

// The address for a log: without its user information and fragment, and with
// the values of the named query items masked.
QString loggable(const QUrl& url, const QSet<QString>& secretNames);

}  // namespace UrlQuery
