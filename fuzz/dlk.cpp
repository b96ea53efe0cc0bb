// The text of a ".dlk" link file, as the reader takes it apart, and the id
// check its document goes through.
#include "Links/DlkFileText.h"
#include "SafeDocumentId.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const DlkFileText link = DlkFileText::read(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!link.document.isEmpty())
        requireHarmlessWhenValid(link.documentID());
    return 0;
}
