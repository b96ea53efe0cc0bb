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

// How a "+" of a query reads. The suite's own addresses and the links that
// reach its programs may hold a "+" that means itself; the query of an OAuth2
// redirect is form data (RFC 6749, appendix B), where it stands for a blank.
enum class PlusSign { Literal, Blank };

// The query items of an address in order: an item with a value sets its name,
// a later one replacing an earlier; an item without a value ("name", not
// "name=") removes its name. Names and values are percent-decoded, a "+" read
// as `plusSign` says. Empty for an invalid address or one without a query.
QMap<QString, QString> parameters(const QUrl& url, PlusSign plusSign);

// The address for a log: without its user information and fragment, and with
// the values of the named query items masked.
QString loggable(const QUrl& url, const QSet<QString>& secretNames);

}  // namespace UrlQuery
