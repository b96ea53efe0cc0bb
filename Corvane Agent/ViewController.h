#pragma once

#include "PickerWindow.h"

#include <QMap>
#include <QString>

#include <optional>

// The open-document window: the server's file picker asks for one document,
// and the one chosen is opened by the open procedure, after which the window
// closes. The reply "cancel" (exactly so) closes it without opening anything.
class ViewController : public PickerWindow {
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("OpenDocumentWindowController");
    // The picker's filter of document types: label@index|server type codes, "$" between entries.
    static const QString TypeFilters;

    // Made as the window's layout is loaded: the picker starts loading.
    ViewController();
    ~ViewController() override;

    QString getInputQueryParameters(const QString& url) const override;
    void openDocumentAction(const std::optional<QString>& action, const QMap<QString, QString>& reply);
    // Opens DOCUMENTID; see OpenDocumentProcedure.
    bool executeAction();

    QString DATABASE;
    QString DOCUMENTID;
    const QString cancelAction = QStringLiteral("cancel");
    const QString openMenuTitle = QStringLiteral("Open Document ");

protected:
    void observeValue(const QUrl& url) override;
    void closeWindow() override;
    void viewDidAppear() override;
};
