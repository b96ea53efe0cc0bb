// The filing of e-mails and attachments that a mail client hands over in a
// metadata file. Until it files them, a run says so and leaves the file as it is.
#include "Filing/FilingWindowModel.h"

#include "Session/Global.h"

namespace {

void notFiled(const QString& what, const QString& metadataFile)
{
    CORVANE_LOG(what + QStringLiteral(" is not available: nothing filed from ") + metadataFile, LogLevel::Warning,
                "cvAI:VIEW");
}

}  // namespace

void FilingWindowModel::executeSaveEML(const QString&, const QString&, const QString& metaDatafileName,
                                       const DocumentProfile&)
{
    notFiled(QStringLiteral("Filing e-mails"), metaDatafileName);
}

void FilingWindowModel::executeSaveAttachments(const QString&, const QString&,
                                               const QString& attachmentMetaDataFileName, const DocumentProfile&)
{
    notFiled(QStringLiteral("Filing attachments"), attachmentMetaDataFileName);
}

void FilingWindowModel::executeSelectandSaveAttachments(const QString&, const QString&, const QStringList&,
                                                        const DocumentProfile&,
                                                        const QString& attachmentMetaDataFileName)
{
    notFiled(QStringLiteral("Filing attachments"), attachmentMetaDataFileName);
}
