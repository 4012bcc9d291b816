#pragma once

#include "longnotes/NotesShape.h"
#include "longnotes/PathTimer.h"

#include <QSet>
#include <QString>
#include <memory>

class ReturningUserFolders;
class ShapeProgram;

// The paths of one row, in a process of its own: pasted into a new card, undone and redone; then
// the program restarted over its store and the card clicked into, its caret moved, all of it
// selected and copied, typed into, zoomed, searched, collapsed and expanded, made a checklist, its
// tag recoloured, renamed and merged, printed. Each path prints one line the table reads (see
// NotesTable), with "cannot reach" where the shape does not come that way.
class RowRun
{
public:
    RowRun(const NotesShape& shape, const QSet<QString>& paths);
    ~RowRun();

    void run();

    // Launches the program over the store of `folders` in a new process; the milliseconds from
    // exec until the board is painted, or, under callgrind (`counted`), the instructions then.
    static double launch(const ReturningUserFolders& folders, bool counted);
    // In the launched process: the program launched as main() launches it, until the board is
    // painted.
    static int launchedUntilPainted();

private:
    bool wants(const QString& path) const { return m_paths.isEmpty() || m_paths.contains(path); }
    void report(const QString& path, const PathFigure& figure, const QString& detail = QString());
    void cannotReach(const QString& path, const QString& why);
    // The worst of several runs of one path.
    void reportWorst(const QString& path, const QList<PathFigure>& figures, const QStringList& what);

    void paste(ShapeProgram& program);
    void launches();
    void clickAndSelect(ShapeProgram& program);
    void caretMoves(ShapeProgram& program);
    void copy(ShapeProgram& program);
    void keystrokes(ShapeProgram& program);
    void zoom(ShapeProgram& program);
    void search(ShapeProgram& program);
    void expand(ShapeProgram& program);
    void checklist(ShapeProgram& program);
    void tags(ShapeProgram& program);
    void print(ShapeProgram& program);
    // Ends editing as Escape does, and lets the save it makes run.
    void endEditing(ShapeProgram& program);
    void undo(ShapeProgram& program);

    NotesShape m_shape;
    QSet<QString> m_paths;
    std::unique_ptr<ReturningUserFolders> m_folders;
};
