#pragma once

#include <QAccessible>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

// Reads this very program as a screen reader does, through the desktop's accessibility bus, with
// the atspi-dump tool (whose path the test is built with as ATSPI_DUMP): the whole tree at once,
// or the events it is told while a listener runs. Needs a display, a session bus and Qt's bridge
// on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
namespace AtSpi {

// One object of the tree a screen reader reads.
struct Node
{
    QString role;
    QString name;
    QString description;
    QString text;
    QStringList states;
    QRect extents;
    QString path;
    // Of the object it lies in, empty for the program itself.
    QString parentPath;
};

struct Dump
{
    int exitCode = -1;
    QString output;
    QString errors;
    QHash<QString, Node> byPath;
    QList<Node> nodes;
};

inline QString unquoted(const QString& text)
{
    QString plain;
    for (int at = 0; at < text.size(); ++at) {
        if (text.at(at) == QLatin1Char('\\') && at + 1 < text.size()) {
            ++at;
            plain += text.at(at) == QLatin1Char('n') ? QChar(u'\n') : text.at(at);
        } else {
            plain += text.at(at);
        }
    }
    return plain;
}

// Reads this very program through the accessibility bus, from another process: the bridge
// answers from this event loop, which must go on meanwhile.
inline Dump readThisProgram()
{
    Dump dump;
    QProcess reader;
    QEventLoop loop;
    QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&reader, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(90000, &loop, &QEventLoop::quit);
    // The reader is a tool, not the program: in a sanitizer build the bus connection Qt keeps
    // until exit must not turn its answer into a failure.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        sanitizer.isEmpty() ? QStringLiteral("detect_leaks=0") : sanitizer + QStringLiteral(":detect_leaks=0"));
    reader.setProcessEnvironment(environment);
    reader.start(
        QStringLiteral(ATSPI_DUMP), {QStringLiteral("--pid"), QString::number(QCoreApplication::applicationPid())});
    loop.exec();
    if (reader.state() != QProcess::NotRunning) {
        reader.kill();
        reader.waitForFinished();
        dump.errors = QStringLiteral("the reader did not finish");
        return dump;
    }
    dump.exitCode = reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : -1;
    dump.output = QString::fromUtf8(reader.readAllStandardOutput());
    dump.errors = QString::fromUtf8(reader.readAllStandardError());
    static const QRegularExpression line(QStringLiteral(
        R"re(^(\s*)(.+?) "((?:[^"\\]|\\.)*)"(?: desc="((?:[^"\\]|\\.)*)")?(?: text="((?:[^"\\]|\\.)*)")? \[([^\]]*)\] (?:@(-?\d+),(-?\d+),(\d+),(\d+) )?(\S+)$)re"));
    // The path of the last object read at each depth.
    QStringList enclosing;
    for (const QString& text : dump.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        const int depth = int(match.capturedLength(1)) / 2;
        Node node {match.captured(2), unquoted(match.captured(3)), unquoted(match.captured(4)),
            unquoted(match.captured(5)), match.captured(6).split(QLatin1Char(' '), Qt::SkipEmptyParts),
            match.hasCaptured(7) ? QRect(match.captured(7).toInt(), match.captured(8).toInt(),
                match.captured(9).toInt(), match.captured(10).toInt())
                                 : QRect(),
            match.captured(11), depth > 0 ? enclosing.value(depth - 1) : QString()};
        enclosing.resize(depth + 1);
        enclosing[depth] = node.path;
        dump.byPath.insert(node.path, node);
        dump.nodes << node;
    }
    return dump;
}

// The bus is started by the first reader that asks for it, and the program joins it a moment
// later: until then the reader does not find it.
inline Dump dumpThisProgram()
{
    Dump dump = readThisProgram();
    for (int attempt = 0; attempt < 20 && dump.exitCode == 1; ++attempt) {
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
        dump = readThisProgram();
    }
    return dump;
}

// What a screen reader is told while it listens: one line an event, as the reader prints them.
class EventListener
{
public:
    EventListener()
    {
        // The bus comes up with the first reader: until the program is on it, no listener is told.
        static const bool onTheBus = dumpThisProgram().exitCode == 0;
        Q_UNUSED(onTheBus)
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
            environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        m_reader.setProcessEnvironment(environment);
        m_reader.start(QStringLiteral(ATSPI_DUMP),
            {QStringLiteral("--pid"), QString::number(QCoreApplication::applicationPid()), QStringLiteral("--listen")});
        // Events are sent once the reader has asked for them.
        QEventLoop loop;
        QObject::connect(&m_reader, &QProcess::readyReadStandardOutput, &loop, [&] {
            m_heard += QString::fromUtf8(m_reader.readAllStandardOutput());
            if (m_heard.contains(QLatin1String("listening\n")))
                loop.quit();
        });
        QObject::connect(&m_reader, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        m_listening = m_heard.contains(QLatin1String("listening\n"));
        // The program hears of what the reader asked for a moment later.
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
    }
    bool isListening() const { return m_listening; }
    // Every event heard until now.
    QStringList heard()
    {
        QEventLoop loop;
        QTimer::singleShot(800, &loop, &QEventLoop::quit);
        loop.exec();
        m_reader.closeWriteChannel();
        QObject::connect(&m_reader, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (m_reader.state() != QProcess::NotRunning)
            loop.exec();
        m_heard += QString::fromUtf8(m_reader.readAllStandardOutput());
        return m_heard.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QProcess m_reader;
    QString m_heard;
    bool m_listening = false;
};

inline QString pathOf(QObject* object)
{
    return QStringLiteral("/org/a11y/atspi/accessible/")
        + QString::number(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(object)));
}

// An object as a screen reader names it: its role and its name.
inline QString said(const Node& node)
{
    return node.role + QStringLiteral(" \"") + node.name + QLatin1Char('"');
}

// Whether `node` lies inside the object at `path`, at any depth.
inline bool liesInside(const Dump& dump, const Node& node, const QString& path)
{
    for (QString up = node.parentPath; !up.isEmpty(); up = dump.byPath.value(up).parentPath) {
        if (up == path)
            return true;
    }
    return false;
}

// The objects that read as having the keyboard.
inline QList<Node> focusedObjects(const Dump& dump)
{
    QList<Node> focused;
    for (const Node& node : dump.nodes) {
        if (node.states.contains(QStringLiteral("focused")))
            focused << node;
    }
    return focused;
}

} // namespace AtSpi
