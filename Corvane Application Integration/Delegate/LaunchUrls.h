#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// Reading the URLs an open event brings.
class LaunchUrls {
public:
    LaunchUrls() = delete;

    // The text with its percent escapes decoded; absent when an escape is
    // malformed or the decoded bytes are not UTF-8.
    static std::optional<QString> removingPercentEncoding(const QString& text);

    enum class Kind { Link, LinkFile, Other };
    // What the decoded text of an open-URL event is taken for: a "cvl:" link
    // when it holds "cvl:dms" or "cvl://dms" (the server comes first in every
    // link the suite and the server write), else a link file by its extension.
    static Kind kindOf(const QString& decoded);

    // The query items as a dictionary: the last value of a name wins, an item
    // without a value removes its name. Empty without a query.
    static QMap<QString, QString> getOutputQueryParameters(const QUrl& url);
};
