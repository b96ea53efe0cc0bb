#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The record of one document the watcher tracks, as the open-documents list and
// the cache files hold it. A record read from a broken cache file has no field set.
struct FileInfo {
    std::optional<std::int32_t> pid;
    std::optional<bool> open;
    std::optional<QString> documentID;
    std::optional<QString> documentPath;
    std::optional<bool> readyForPolling;
    std::optional<bool> holding;
    std::optional<std::int64_t> retryCount;
    std::optional<bool> persistData;
    std::optional<QString> server;
    // Whether a signal of the editor was seen on two polls in a row
    // (DocumentHolding); absent from the cache files of earlier versions.
    std::optional<bool> signalLearnt;

    FileInfo() = default;
    FileInfo(std::int32_t id, bool isOpen, const QString& docID, bool polling, bool isHolding, const QString& path,
             const QString& serverURL, bool persist);

    bool operator==(const FileInfo&) const = default;

    // One compact JSON object with all keys; an absent field is null.
    QByteArray toJson() const;
    // The record of a cache file: every key but signalLearnt present with a
    // value of its type, else the record without any field.
    static FileInfo fromJson(const QByteArray& json);
};
