#pragma once

#include "CheckInRowContent.h"

#include "Foundation/Constants.h"
#include "Foundation/Enumerations.h"

#include <QString>

#include <functional>
#include <memory>

// What a row of the check-in list acts through: the window that lists it. A
// row finds its record by selecting its own index there and reading the
// window's selected record.
class CheckInRowWindow {
public:
    virtual ~CheckInRowWindow() = default;

    virtual int numberOfRows() const = 0;
    // Selects that row alone.
    virtual void selectRow(int row) = 0;
    // The selected row's record; empty texts without a selection.
    virtual CheckOutFile getCheckOutfile() const = 0;
    // The selected row leaves the window's rows (the store is not touched).
    virtual void removeDocumentFromTableView() = 0;
    // The rows are read from the store again.
    virtual void refreshData() = 0;
};

// The user's answer in the conflict options dialog.
struct ConflictChoice {
    bool executeAction = false;
    CheckInOptions checkInOption = CheckInOptions::NewDocument;
};

// The windows of their own that the resolve road opens.
class CheckInRowQuestions {
public:
    virtual ~CheckInRowQuestions() = default;

    // The conflict options dialog for the row, its saving choices restricted.
    virtual ConflictChoice askConflictOption(const CheckInRowTexts& row,
                                             Constants::ResolveConflictOption restriction) = 0;
    // The server folder a new document goes into; empty when none was chosen.
    virtual QString ShowPanelToChooseParentFolder(const QString& filePath) = 0;
};

// The actions of one row of the check-in list: retry a check-in, resolve a
// conflict (a new version, a new document, or the changes discarded), or drop
// an entry whose local file is gone. Each action makes its own engine and runs
// on the main thread, waiting for the server; while the server cannot be
// reached an action that needs it says why and changes nothing. Discarding is
// the one way that drops edits on purpose: it asks first and moves the file to
// the Trash.
class CheckInRowActions {
public:
    // `window` gives the row's window while it is there, else null; the
    // questions stay with the action even when the window goes meanwhile.
    CheckInRowActions(std::function<CheckInRowWindow*()> window, std::shared_ptr<CheckInRowQuestions> questions,
                      int row, CheckInRowTexts texts);

    // The button's caption picks the action; the window's rows and the badge are refreshed after any.
    void onActionHandler(const QString& title);
    // True when the row was dealt with: checked in, resolved, or its entry removed.
    bool retryCheckIn(bool resolveAll = false);
    bool resolveConflict(bool resolveAll = false);

    bool checkInDocument(const QString& docID, const QString& filePath, CheckInOptions checkInOption);
    bool checkInAsNewVersion(const QString& docID, const QString& filePath);
    bool checkInAsNewDocument(const QString& docID, const QString& filePath);
    bool ignoreChanges(const QString& docID, const QString& filePath);

    // The saving choices the error-code map leaves for a failure's mapping code.
    static Constants::ResolveConflictOption getResolutionOption(long long mappingcode);
    static Constants::ResolveConflictOption getResolutionOption(long long mappingcode, const QVariantMap& errorCodeMap);
    // "Budget (1234.v2).xlsx" gives "Budget.xlsx"; other names stay.
    static QString trimDocNumAndVersionFromFileName(const QString& filename);
    static bool fileExists(const QString& checkoutFile);
    // The mapping codes whose failed folder lookup lets the user choose a folder.
    static bool asksForFolder(long long mappingCode);

private:
    // The row's record, selected in its window; none (after the warning) without one.
    std::optional<CheckOutFile> selectedRecord();
    // The Yes/No question (or none with `resolveAll`) for a row whose file is gone;
    // its record is all that tells of the check-out, so No is the default.
    bool dropMissingEntry(const CheckOutFile& record, bool resolveAll);
    bool removeRow();
    ConflictChoice showConflictOptionsView(const QString& docID);
    bool resolveAsNewDocument(const QString& docID, const QString& filePath, const QString& folderID,
                              const QString& description);

    std::function<CheckInRowWindow*()> m_window;
    std::shared_ptr<CheckInRowQuestions> m_questions;
    int m_row;
    CheckInRowTexts m_texts;
};
