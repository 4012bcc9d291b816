// Not a benchmark: paints what a user sees into PNG files in a folder, offscreen and the same at
// every run, so that a change meant to leave the program's look alone can be checked picture by
// picture (cmp) against the program before it.
//
// The example boards, short and long, each in the program's own window at 1440 x 900, and a card
// of the short examples edited: clicked, typed into at its end, left with Escape, its typing
// undone. Then a card on a column of its own holding each long text shape (T as a paste stores it,
// each hashtag styled and the board holding the tag; P; Lw; Lu): collapsed and expanded at rest,
// clicked into while the rest of its notes goes in, once they are all in, typed into at their end,
// left, the typing undone and redone, and collapsed again.
//
// Usage: screenshots <folder>
#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/shell/AppDelegate.h"
#include "Pelorins/shell/MainWindowAssembly.h"
#include "Pelorins/shell/MainWindowController.h"
#include "Pelorins/sidebar/KDLeftSidebarViewController.h"
#include "Pelorins/sidebar/SourceOutlineView.h"
#include "Pelorins/sidebar/SourceTreeModel.h"
#include "PelorinsKit/model/EntityModel.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/services/PackageManagerUpdater.h"
#include "Platform/widgets/ScriptedAlertPresenter.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/FakeCalendarStore.h"
#include "support/FakeColumnBoard.h"
#include "support/TextShapes.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

QDir out;
int written = 0;

void settle()
{
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
}

// Lets the event loop run until `done`, or 20 s.
void settleUntil(const std::function<bool()>& done)
{
    if (!QTest::qWaitFor(done, 20000))
        qFatal("waited 20 s in vain");
    settle();
}

// Once what fades has faded: the column's overlay scroller after it scrolled, a button's hover.
void write(QWidget& widget, const QString& name)
{
    QTest::qWait(2000);
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path))
        qFatal("could not write %s", qPrintable(path));
    ++written;
}

void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    settle();
}

// The long shapes as a card comes to hold them.
struct Shape
{
    const char* name;
    AttributedString notes;
    bool tagged = false;
};

AttributedString storedAsPasted(const QString& text)
{
    // Each hashtag styled, as a paste stores it.
    const QVariantMap normal = normalAttributes();
    AttributedString notes(text, normal);
    const QVariantMap tag = [&] {
        QVariantMap attributes = normal;
        attributes.insert(hashtagAttributes(
            QStringLiteral("big"), [](const QString&) { return std::optional<int>(0); }, QVariant()));
        return attributes;
    }();
    QList<std::pair<TextRange, QVariantMap>> tags;
    for (qsizetype at = text.indexOf(u'#'); at >= 0; at = text.indexOf(u'#', at + 1))
        tags.append({TextRange {int(at), 4}, tag});
    notes.setAttributes(tags);
    return notes;
}

void shapeCard(const Shape& shape)
{
    std::unique_ptr<ManagedObjectContext> context = EntityModel::makeContext(EntityModel::currentModel());
    auto* root = context->insertNewObject<Root>(QStringLiteral("Root"));
    auto* kanban = context->insertNewObject<Kanban>(QStringLiteral("Kanban"));
    kanban->setTitle(QStringLiteral("Shapes"));
    kanban->setParent(root);
    auto* stage = context->insertNewObject<KanbanColumn>(QStringLiteral("KanbanColumn"));
    stage->setTitle(QStringLiteral("To do"));
    stage->setKanban(kanban);
    auto* done = context->insertNewObject<KanbanColumn>(QStringLiteral("KanbanColumn"));
    done->setTitle(QStringLiteral("Done"));
    kanban->setMainColumn(done);
    if (shape.tagged) {
        auto* tag = context->insertNewObject<Tag>(QStringLiteral("Tag"));
        tag->setName(QStringLiteral("big"));
        tag->setColour(0);
        tag->setKanban(kanban);
    }
    auto* card = context->insertNewObject<ListItem>(QStringLiteral("ListItem"));
    card->setColumn(stage);
    card->setAttributedNotes(shape.notes);
    card->releaseDecodedNotes();
    auto* below = context->insertNewObject<ListItem>(QStringLiteral("ListItem"));
    below->setColumn(stage);
    below->setAttributedNotes(AttributedString(QStringLiteral("A short card below"), normalAttributes()));

    UndoManager undo;
    FakeColumnBoard board(kanban);
    board.setUndoManager(&undo);
    board.scrollView()->show();
    MacKanbanColumnController& column = board.addColumn(0);
    QWidget& shown = *column.containerView();
    shown.setGeometry(0, 0, 300, 900);
    settle();
    const auto picture = [&](const char* state) {
        settle();
        write(shown, QStringLiteral("shape-%1-%2").arg(QLatin1String(shape.name), QLatin1String(state)));
    };
    const auto cell = [&] { return column.cellShowing(card); };
    picture("collapsed");
    QTest::mouseClick(cell()->noteButton(), Qt::LeftButton);
    picture("expanded");

    QWidget* window = shown.window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    NotesTextView* editor = cell()->noteTextView();
    cell()->clicked(editor->geometry().topLeft() + QPoint(60, 12));
    // The rest of the notes goes in meanwhile, below what the card shows.
    write(shown, QStringLiteral("shape-%1-clicked").arg(QLatin1String(shape.name)));
    settleUntil([&] { return !cell()->noteTextView()->isPuttingInRestOfNotes(); });
    picture("whole");
    key(Qt::Key_End, Qt::ControlModifier);
    picture("at-end");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Z #new"));
    picture("typed");
    key(Qt::Key_Escape);
    settleUntil([&] { return !cell()->hasUnwrittenNotes(); });
    picture("left");
    undo.undo();
    picture("undone");
    undo.redo();
    picture("redone");
    QTest::mouseClick(cell()->noteButton(), Qt::LeftButton);
    picture("collapsed-again");
    cell()->clicked(editor->geometry().topLeft() + QPoint(60, 12));
    settleUntil([&] { return !cell()->noteTextView()->isPuttingInRestOfNotes(); });
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("A"));
    picture("collapsed-typed");
    key(Qt::Key_Escape);
    picture("collapsed-left");
}

void exampleBoards()
{
    QTemporaryDir folder;
    DataFolders::setBaseFolderForTesting(folder.filePath(QStringLiteral("data")));
    CoreDataManager manager(std::make_shared<CoreDataMigrator>());
    manager.setup([] {}, [](const StoreError&) {});
    if (!manager.context())
        qFatal("no store");
    UserDefaults defaults(folder.filePath(QStringLiteral("prefs.conf")));
    FakeCalendarStore calendar;
    PackageManagerUpdater updater;
    ScriptedAlertPresenter alerts;
    ScriptedFilePanelPresenter filePanels;
    MainWindowAssembly assembly(MainWindowAssembly::Services {defaults, manager, calendar, updater, alerts, filePanels,
        [](const QUrl&) { return true; }, QStringLiteral(":/examples")});
    assembly.appDelegate().importExamples(true);
    assembly.appDelegate().importExamples(false);
    assembly.appDelegate().showMainWindow(nullptr);
    MainWindowController* window = assembly.mainWindow();
    window->resize(1440, 900);
    QApplication::setActiveWindow(window);
    settle();
    KDLeftSidebarViewController* sidebar = assembly.sidebar();
    SourceOutlineView* outline = sidebar->outlineView();
    const QList<Kanban*> boards = manager.context()->fetchAs<Kanban>(FetchRequest(QStringLiteral("Kanban")));
    int number = 0;
    for (Kanban* kanban : boards) {
        outline->selectRow(outline->rowForIndex(sidebar->model()->indexForItem(kanban)), false);
        settle();
        write(*window, QStringLiteral("board-%1").arg(++number, 2, 10, QLatin1Char('0')));
    }

    // A card of the last board edited: the first card of its first stage.
    MacKanbanColumnController* column = assembly.board()->columnControllerFor(0);
    ListItem* card = column ? column->itemFor({0, 0}) : nullptr;
    ListItemCellView* cell = card ? column->cellShowing(card) : nullptr;
    if (!cell)
        qFatal("no card to edit");
    NotesTextView* editor = cell->noteTextView();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(30, 12));
    settle();
    write(*window, QStringLiteral("board-edit-clicked"));
    key(Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" typed #tag"));
    settle();
    write(*window, QStringLiteral("board-edit-typed"));
    key(Qt::Key_Escape);
    write(*window, QStringLiteral("board-edit-left"));
    key(Qt::Key_Z, Qt::ControlModifier);
    write(*window, QStringLiteral("board-edit-undone"));
    DataFolders::setBaseFolderForTesting(QString());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(PelorinsResources);
    Q_INIT_RESOURCE(Backgrounds);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: screenshots <folder>\n");
        return 2;
    }
    out = QDir(arguments.first());
    if (!out.mkpath(QStringLiteral(".")))
        qFatal("could not make %s", qPrintable(out.path()));
    // The caret shows without blinking: each picture holds it, or not, whenever it is taken.
    QApplication::setCursorFlashTime(0);
    exampleBoards();
    for (const Shape& shape : {Shape {"T", storedAsPasted(TextShapes::T()), true},
             Shape {"P", AttributedString(TextShapes::P(), normalAttributes())},
             Shape {"Lw", AttributedString(TextShapes::Lw(), normalAttributes())},
             Shape {"Lu", AttributedString(TextShapes::Lu(), normalAttributes())}})
        shapeCard(shape);
    std::printf("%d pictures in %s\n", written, qPrintable(out.path()));
    return 0;
}
