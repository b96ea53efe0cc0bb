#pragma once

#include "Delegate/StartUpActions.h"

// The product's start-up actions: links are read by the link parser, and the
// roads are carried out by the delegate's Common.
class ProductStartUpActions : public StartUpActions {
public:
    std::optional<QString> verbOf(const QString& link) const override;
    QStringList documentIDsOf(const QString& link) const override;
    Common::CVLResult processCVLLink(Common& common, const QString& cvldlkLink, bool dlkFile) override;
    Common::CVLResult processDLKFile(Common& common, const QString& dlkFilename) override;
    void saveAndSync(Common& common) override;
};
