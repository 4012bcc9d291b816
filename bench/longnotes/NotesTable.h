#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The table the long-notes bench prints: one line per path, one column per row of text shapes,
// each cell the path's wall time with the machine's load beside it, then the same table in the
// main thread's instructions as callgrind counts them, which load does not move.
class NotesTable
{
public:
    struct Path
    {
        QString name;
        QString label;
        // The goal in milliseconds; for the launch, the ratio to a launch with a short note.
        double goal = 0;
        // The longest turn of the event loop allowed meanwhile; none when 0.
        double turnGoal = 0;
        bool ratio = false;
    };
    static const QList<Path>& paths();
    static const Path* path(const QString& name);

    struct Cell
    {
        bool reached = true;
        QString why;
        double wall = 0;
        double longestTurn = 0;
        QString load;
        QString detail;
        std::optional<double> instructions;
    };

    explicit NotesTable(QStringList rows);

    // Reads the lines a row's run printed.
    void readRun(const QString& row, const QByteArray& output);
    // Reads the dumps callgrind made of a row's run: the instructions of the main thread per path,
    // the most of those a path made several of.
    void readCounts(const QString& row, const QString& folder, const QString& prefix);
    void readCountedLaunch(const QString& row, double instructions)
    {
        m_cells[row][QStringLiteral("launch")].instructions = instructions;
    }
    void setShortLaunch(double milliseconds, const QString& load, std::optional<double> instructions);

    void print(const QStringList& paths, bool counted) const;

private:
    QString wallCell(const Path& path, const Cell& cell) const;
    QString countCell(const Path& path, const Cell& cell) const;

    QStringList m_rows;
    QHash<QString, QHash<QString, Cell>> m_cells;
    double m_shortLaunch = 0;
    QString m_shortLaunchLoad;
    std::optional<double> m_shortLaunchInstructions;
};
