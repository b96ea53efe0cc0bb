#include "Session/Global.h"

#include "Foundation/DesktopSessionValues.h"
#include "Foundation/SessionStateSource.h"
#include "Session/FileSizeDescriber.h"

#include <memory>

namespace {

// What the shared constants read of the session, answered live from Global.
class GlobalSessionState : public SessionStateSource {
public:
    QString serverURL() const override { return Global::ServerURL(); }
    QString cacheDirectory() const override { return Global::getCacheDirectory(); }
};

// The mail composition sizes its attachments with the document-file operations.
class GlobalFileSizes : public FileSizeDescriber {
public:
    double sizeForLocalFilePath(const QString& filePath) const override { return Global::sizeForLocalFilePath(filePath); }
    QString covertToFileString(double size) const override { return Global::covertToFileString(size); }
};

// What the desktop helpers read, answered live from Global.
class GlobalDesktopValues : public DesktopSessionValues {
public:
    bool checkoutDocumentsInHomeDirectory() const override { return Global::getCheckoutDocumentsInHomeDirectory(); }
    QString applicationName() const override { return Global::ApplicationName(); }
};

// Installed as the library loads: the helpers have no start-up of their own.
[[maybe_unused]] const bool desktopValuesInstalled =
    (DesktopSessionValues::install(std::make_shared<GlobalDesktopValues>()), true);

}  // namespace

void Global::installPorts()
{
    SessionStateSource::install(std::make_shared<GlobalSessionState>());
    FileSizeDescriber::install(std::make_shared<GlobalFileSizes>());
}
