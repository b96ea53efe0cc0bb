#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Name and extension of the file a document profile describes.
struct ProfileFile {
    QString name;
    QString extension;

    // Both texts, or none when either is missing or not a text.
    static std::optional<ProfileFile> of(const QJsonObject& docProfile);
};
