#pragma once

#include "Common/Common.h"
#include "Foundation/Enumerations.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The actions the start-up hands the launch's work to: the link and link-file
// roads, save-and-sync and the automation entries. The product's own is
// installed by the program (ProductStartUpActions); this default reports
// that each road cannot run and does nothing.
class StartUpActions {
public:
    virtual ~StartUpActions() = default;

    // The verb of a `cvl:` link; absent when the link does not parse.
    virtual std::optional<QString> verbOf(const QString& link) const;
    // The ids ("LIB!number.version") a `cvl:` link acts on; none for a link
    // that would be refused.
    virtual QStringList documentIDsOf(const QString& link) const;
    virtual Common::CVLResult processCVLLink(Common& common, const QString& cvldlkLink, bool dlkFile);
    virtual Common::CVLResult processDLKFile(Common& common, const QString& dlkFilename);
    virtual void saveAndSync(Common& common);
    // The automation hook at launch and the automation flow of an open event;
    // both do nothing outside an automation run. True when they carried the
    // run's action out and asked the application to terminate: the caller
    // goes no further.
    virtual bool invokeHookFunctions(Common& common, Mode mode);
    virtual bool automationFlow(Common& common, Mode mode);

    static std::shared_ptr<StartUpActions> installed();
    static void install(std::shared_ptr<StartUpActions> actions);
};
