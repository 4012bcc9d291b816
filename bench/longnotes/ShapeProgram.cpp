/*
 * Builds the program in-process over a store in a data folder, for the bench to drive. makeStore
 * writes one board to a new store and closes it. The constructor reopens that store, finds the
 * board by title, takes the first card of its first column, assembles the main window with
 * scripted alerts and file panels, and selects the board. cell(), editor() and menuItem() search
 * the live widgets on each call instead of keeping pointers. The data folder is a process-wide
 * setting: it is set on entry, and cleared when makeStore ends and in the destructor.
 */
#include "longnotes/ShapeProgram.h"

#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/shell/AppDelegate.h"
#include "Pelorins/shell/MainWindowAssembly.h"
#include "Pelorins/shell/MainWindowController.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/objectgraph/FetchRequest.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "longnotes/NotesShape.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTextCursor>

namespace {

// Shared by makeStore and the constructor's lookup, so both name the same board.
const QString boardTitle = QStringLiteral("Long notes");

// Inserts a new object of the named entity and returns it as T.
template <typename T> T* inserted(ManagedObjectContext& context, const char* entity)
{
    return context.insertNewObject<T>(QLatin1String(entity));
}

} // namespace

void ShapeProgram::makeStore(const QString& dataFolder, const NotesShape& shape)
{
    DataFolders::setBaseFolderForTesting(dataFolder);
    {
        CoreDataManager manager(std::make_shared<CoreDataMigrator>());
        // Both callbacks do nothing. Failure to open shows only as a null context, checked next.
        manager.setup([] {}, [](const StoreError&) {});
        ManagedObjectContext* context = manager.context();
        if (!context)
            qFatal("the store did not open");
        auto* kanban = inserted<Kanban>(*context, "Kanban");
        kanban->setTitle(boardTitle);
        kanban->setParent(inserted<Root>(*context, "Root"));
        auto* stage = inserted<KanbanColumn>(*context, "KanbanColumn");
        stage->setTitle(QStringLiteral("To do"));
        stage->setKanban(kanban);
        // "Done" is only set as the board's main column and given no kanban of its own.
        auto* done = inserted<KanbanColumn>(*context, "KanbanColumn");
        done->setTitle(QStringLiteral("Done"));
        kanban->setMainColumn(done);
        auto* small = inserted<Tag>(*context, "Tag");
        small->setName(QStringLiteral("small"));
        small->setColour(3);
        small->setKanban(kanban);
        // Six cards. Card 0 carries the shape's stored notes, or stays empty when the shape has
        // none. Card 1 names #small and carries that tag. Cards 2 to 5 read "Card 2" to "Card 5".
        for (int i = 0; i < 6; ++i) {
            auto* card = inserted<ListItem>(*context, "ListItem");
            card->setColumn(stage);
            card->setNotesExpanded(true);
            if (i == 0) {
                if (shape.stored)
                    card->setAttributedNotesNewNote(*shape.stored);
            } else if (i == 1) {
                card->setAttributedNotesNewNote(AttributedString(QStringLiteral("Card 1 #small"), normalAttributes()));
                card->setTags({small});
            } else {
                card->setAttributedNotesNewNote(AttributedString(QStringLiteral("Card %1").arg(i), normalAttributes()));
            }
        }
        // A failed save aborts, because a board that was not saved would not be there when the
        // store is reopened.
        if (!manager.saveContext())
            qFatal("the board was not saved");
    }
    DataFolders::setBaseFolderForTesting(QString());
}

ShapeProgram::ShapeProgram(const QString& dataFolder, const QString& preferences)
    : m_defaults(preferences)
    , m_manager(std::make_shared<CoreDataMigrator>())
{
    DataFolders::setBaseFolderForTesting(dataFolder);
    m_manager.setup([] {}, [](const StoreError&) {});
    ManagedObjectContext* context = m_manager.context();
    if (!context)
        qFatal("the store did not open");
    const QList<Kanban*> boards = context->fetchAs<Kanban>(FetchRequest(QStringLiteral("Kanban"),
        [](const ManagedObject* object) { return static_cast<const Kanban*>(object)->title() == boardTitle; }));
    if (boards.isEmpty())
        qFatal("the store holds no board of long notes");
    m_kanban = boards.first();
    // The first item of the first column. Every later path acts on this card.
    m_card = m_kanban->column().first()->item().first();
    m_assembly = std::make_unique<MainWindowAssembly>(MainWindowAssembly::Services {m_defaults, m_manager, m_calendar,
        m_updater, m_alerts, m_filePanels, [](const QUrl&) { return true; }, QString()});
    m_assembly->appDelegate().showMainWindow(nullptr);
    m_assembly->sidebar()->selectKanban(m_kanban);
    // Runs the events queued by showing the window and selecting the board before the first path
    // is timed.
    QApplication::processEvents();
}

ShapeProgram::~ShapeProgram()
{
    // Destroys the window assembly before the folder setting is cleared, while the store it uses
    // is still open.
    m_assembly.reset();
    DataFolders::setBaseFolderForTesting(QString());
}

QWidget* ShapeProgram::window() const
{
    return m_assembly->mainWindow();
}

MacKanbanColumnsViewController* ShapeProgram::board() const
{
    return m_assembly->board();
}

ListItemCellView* ShapeProgram::cell() const
{
    // Finds the cell of whichever column is currently showing the card. If none shows it, the
    // program aborts.
    for (MacKanbanColumnController* column : board()->columnControllers()) {
        if (ListItemCellView* shown = column->cellShowing(m_card))
            return shown;
    }
    qFatal("the card is not shown");
}

NotesTextView* ShapeProgram::editor() const
{
    return cell()->noteTextView();
}

QAction* ShapeProgram::menuItem(const QString& menu, const QString& item) const
{
    for (QAction* top : m_assembly->mainWindow()->menuBar()->actions()) {
        // Compares the top-level title with its & mnemonic markers removed. Titles inside the
        // menus are compared as they are.
        if (!top->menu() || QString(top->text()).remove(QLatin1Char('&')) != menu)
            continue;
        // Searches submenus breadth-first. The first item whose title starts with `item` wins.
        QList<QMenu*> menus {top->menu()};
        while (!menus.isEmpty()) {
            for (QAction* action : menus.takeFirst()->actions()) {
                if (action->menu())
                    menus.append(action->menu());
                else if (action->text().startsWith(item))
                    return action;
            }
        }
    }
    qFatal("no menu item %s › %s", qPrintable(menu), qPrintable(item));
}

void ShapeProgram::key(int key, Qt::KeyboardModifiers modifiers, const QString& text) const
{
    // Events are sent synchronously: both have been handled before key() returns. The text is what
    // a press would insert, so Ctrl+V passes "v".
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

void ShapeProgram::clickIntoNotes() const
{
    QWidget* shown = window();
    // Activates the window so the editor can take keyboard focus from the click.
    shown->activateWindow();
    QApplication::setActiveWindow(shown);
    // geometry() is in the parent's coordinates. The 40, 10 offset lands inside the first line of
    // the notes.
    const QPoint point = editor()->geometry().topLeft() + QPoint(40, 10);
    cell()->clicked(point);
}

void ShapeProgram::placeCaret(int position) const
{
    QTextCursor caret(editor()->document());
    // characterCount() includes the document's final paragraph separator, so the last valid
    // position is one less. For 10 characters of text, a request of 50 becomes 10 and -3 becomes
    // 0.
    caret.setPosition(std::clamp(position, 0, caret.document()->characterCount() - 1));
    editor()->setTextCursor(caret);
}
