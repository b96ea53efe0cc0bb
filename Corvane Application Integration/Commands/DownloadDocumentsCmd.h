#pragma once

#include "Commands/DocumentCommand.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class CorvaneRestApiServices;

// Downloads the documents of a download link into the folder that the user
// chose when the link arrived, and shows that folder.
class DownloadDocumentsCmd : public DocumentCommand {
public:
    // Nothing without a chosen folder or without ids. A run that reached the
    // downloads empties the chosen folder, so the next link asks again.
    CommandResult execute() override;

    // Needs a valid sign-in; without one the application is asked to end and
    // nothing is downloaded. Per id: the profile's failure, or the download's
    // outcome with the path of the file it wrote.
    CommandResult downloadDocument(const QStringList& documentIDs, const QString& selectedDirectory);
    void showInFinder(const std::optional<QUrl>& url);

private:
    static void downloadOne(CorvaneRestApiServices& services, const QString& documentID, const QString& folder,
                            CommandResult& result);
};
