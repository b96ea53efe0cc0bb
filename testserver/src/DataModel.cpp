/*
 * Looks up users, folders, documents and versions in the test server's in-memory data and parses
 * the ids that name them. A text id becomes a DocumentId, which finds a document, whose version()
 * then picks the content. The pointers handed out lead into the model's own containers, so
 * changing a container can invalidate them.
 */
#include "DataModel.h"

namespace TestServer {

const Version* Document::version(int wanted) const
{
    // With three versions, 0 and 3 both give the last one, and 4 gives null.
    if (wanted == 0)
        return versions.isEmpty() ? nullptr : &versions.last();
    return wanted >= 1 && wanted <= versions.size() ? &versions[wanted - 1] : nullptr;
}

Version* Document::version(int wanted)
{
    // The caller writes through the pointer: the list must stop sharing its
    // versions with copies of the document, such as the one a reset goes back to.
    versions.detach();
    // std::as_const selects the const overload; without it this method would call itself forever.
    return const_cast<Version*>(std::as_const(*this).version(wanted));
}

std::optional<DocumentId> DocumentId::parse(const QString& text)
{
    const qsizetype bang = text.indexOf('!');
    // Rejects a missing '!' as well as an empty library name.
    if (bang <= 0)
        return std::nullopt;
    DocumentId id;
    id.library = text.left(bang);
    const QStringList parts = text.mid(bang + 1).split('.');
    if (parts.size() > 2)
        return std::nullopt;
    bool ok = false;
    id.number = parts[0].toInt(&ok);
    if (!ok || id.number <= 0)
        return std::nullopt;
    // "LIB!1234.2" gives version 2, but an explicit ".0" is refused, so version 0 arises only when
    // the part is absent.
    if (parts.size() == 2) {
        id.version = parts[1].toInt(&ok);
        if (!ok || id.version <= 0)
            return std::nullopt;
    }
    return id;
}

const User* DataModel::user(const QString& id) const
{
    for (const User& candidate : users) {
        if (candidate.id.compare(id, Qt::CaseInsensitive) == 0)
            return &candidate;
    }
    return nullptr;
}

const User* DataModel::signIn(const QString& id, const QString& password) const
{
    const User* found = user(id);
    return found && found->password == password ? found : nullptr;
}

const Folder* DataModel::folder(const QString& id) const
{
    for (const Folder& candidate : folders) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

Document* DataModel::document(const DocumentId& id)
{
    // The key leaves out the version, so ids of different versions find the same document.
    const auto found = documents.find(id.library + '!' + QString::number(id.number));
    return found == documents.end() ? nullptr : &found.value();
}

int DataModel::nextDocumentNumber(const QString& library) const
{
    int highest = 0;
    for (const Document& document : documents) {
        if (document.library == library)
            highest = qMax(highest, document.number);
    }
    // Folders and documents share one number sequence: document 5 and folder "LIB!9" make the next
    // number 10.
    for (const Folder& folder : folders) {
        if (const auto id = DocumentId::parse(folder.id); id && id->library == library)
            highest = qMax(highest, id->number);
    }
    return highest + 1;
}

bool DataModel::hasLibrary(const QString& library) const { return libraries.contains(library); }

QList<const Folder*> DataModel::folderChain(const QString& folderId) const
{
    QList<const Folder*> chain;
    const Folder* current = folder(folderId);
    // A cycle in a hand-written data set must not hang the server.
    while (current && chain.size() < folders.size()) {
        chain.prepend(current);
        current = current->parentId.isEmpty() ? nullptr : folder(current->parentId);
    }
    return chain;
}

}  // namespace TestServer
