#pragma once

#include "PelorinsKit/store/CoreDataManager.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/services/PackageManagerUpdater.h"
#include "Platform/widgets/ScriptedAlertPresenter.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/FakeCalendarStore.h"

#include <QString>
#include <memory>

class Kanban;
class ListItem;
class ListItemCellView;
class MacKanbanColumnsViewController;
class MainWindowAssembly;
class NotesTextView;
class QAction;
class QWidget;
struct NotesShape;

// The program assembled as main() assembles it, offscreen, over a store in a data folder: the
// board "Long notes", one stage of six cards, the card of the shape at its top (empty for a shape
// a paste brings) and five short ones, one of them naming "#small". Saving is the program's: its
// save routine, the store's transaction and its writes to disk. Made again over the same folder,
// it is the program after a restart.
class ShapeProgram
{
public:
    ShapeProgram(const QString& dataFolder, const QString& preferences);
    ~ShapeProgram();

    // Writes the board into a new store in the folder.
    static void makeStore(const QString& dataFolder, const NotesShape& shape);

    MainWindowAssembly& assembly() const { return *m_assembly; }
    QWidget* window() const;
    MacKanbanColumnsViewController* board() const;
    Kanban* kanban() const { return m_kanban; }
    ListItem* card() const { return m_card; }
    ListItemCellView* cell() const;
    NotesTextView* editor() const;
    ManagedObjectContext* context() const { return m_manager.context(); }
    ScriptedAlertPresenter& alerts() { return m_alerts; }
    ScriptedFilePanelPresenter& filePanels() { return m_filePanels; }

    // The menu item of the main window's menu whose title starts with `item`.
    QAction* menuItem(const QString& menu, const QString& item) const;
    // A key pressed and released where the keyboard is.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString()) const;
    // A click on the card's first line of notes, as the column hands a click on.
    void clickIntoNotes() const;
    // The notes editor's caret at `position`, as a click puts it.
    void placeCaret(int position) const;

private:
    UserDefaults m_defaults;
    CoreDataManager m_manager;
    FakeCalendarStore m_calendar;
    PackageManagerUpdater m_updater;
    ScriptedAlertPresenter m_alerts;
    ScriptedFilePanelPresenter m_filePanels;
    std::unique_ptr<MainWindowAssembly> m_assembly;
    Kanban* m_kanban = nullptr;
    ListItem* m_card = nullptr;
};
