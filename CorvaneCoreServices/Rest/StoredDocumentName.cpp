#include "Rest/StoredDocumentName.h"

#include "Platform/SafeFileName.h"
#include "Session/Global.h"

namespace {

const QString kSideFileExtension = QStringLiteral(".prf");

}  // namespace

QString StoredDocumentName::localFileName(const QString& base, const QString& documentID, const QString& extension)
{
    QString database;
    QString number;
    QString version;
    Global::getDocumentInfo(documentID, database, number, version);
    const QString marker = " (" + number + ".v" + version + ')';
    const QString tail = marker + '.' + extension;
    // The side file adds a leading dot and ends in ".prf" where the document ends in ".<extension>".
    const qsizetype sideFileExtra = qMax<qsizetype>(
        0, 1 + kSideFileExtension.toUtf8().size() - ('.' + SafeFileName::of(extension)).toUtf8().size());
    const QString fitted = SafeFileName::fitted(base, tail + QString(sideFileExtra, '_'));
    return fitted.chopped(qMin(sideFileExtra, fitted.size()));
}

QString StoredDocumentName::baseOf(const QString& fileName)
{
    const QString lastComponent = fileName.mid(fileName.lastIndexOf('/') + 1);
    const qsizetype dot = lastComponent.lastIndexOf('.');
    // A name that starts with its only dot (".profile") has no extension.
    return dot <= 0 ? lastComponent : lastComponent.left(dot);
}
