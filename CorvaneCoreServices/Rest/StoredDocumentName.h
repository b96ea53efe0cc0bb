#pragma once

#include <QString>

// The name a document fetched for opening or checked out has in the checkout
// folder: "<base> (<number>.v<version>).<extension>", beside its side file
// ".<base> (<number>.v<version>).prf". Whatever finds such a file again asks here.
class StoredDocumentName {
public:
    StoredDocumentName() = delete;

    // The name for the document "<library>!<number>.<version>" (number and
    // version empty for an id of another shape), safe to be one entry of a
    // folder. A long base is cut so that the name and its side file's name
    // both fit a folder entry; " (<number>.v<version>).<extension>" stays whole.
    static QString localFileName(const QString& base, const QString& documentID, const QString& extension);

    // The base of a header's file name: its last path component without its last extension.
    static QString baseOf(const QString& fileName);
};
