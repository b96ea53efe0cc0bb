// The road of a "cvl:" link up to its first action: parse, verb, ids, the two
// checks of the parsed fields, the id check and the server comparison.
#include "Links/CVLHandler.h"
#include "Links/LinkServerName.h"
#include "SafeDocumentId.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    CVLHandler handler;
    if (!handler.Parse(link))
        return 0;
    handler.getVerb();
    handler.SendDocument(link);
    handler.OpenDocument(link);
    const QStringList ids = handler.GetDocumentObjectID();
    for (const QString& id : ids)
        requireHarmlessWhenValid(id);
    for (const QString& id : handler.DocID())
        requireHarmlessWhenValid(id);
    DocumentIdCheck::validOnly(ids, QStringLiteral("FUZZ"));
    LinkServerName::namesConfiguredServer(handler.Server(),
                                          {QStringLiteral("dms.example.com"), QStringLiteral("127.0.0.1:8443")});
    return 0;
}
