// Prints what a screen reader finds of running programs: every object of their accessibility
// trees as the desktop's accessibility bus (AT-SPI) serves it, one line each, indented by depth:
//
//   <role> "<name>" desc="<description>" text="<text>" [<states>] @x,y,w,h <object path>
//
// where x,y,w,h are the object's extents on the screen, for objects that have some.
//
// Usage: atspi-dump [--pid PID]   (only the program with that process id)
//
// With --listen it prints instead what a screen reader is told from then on, one event a line,
// after a first line "listening" once it has asked for them, until its standard input closes:
//
//   <kind>:<detail> <detail1> <role> "<name>" <object path>
//
// for example "focus: 0 check box "tips" /org/a11y/…" or "object:state-changed:showing 1 …".
// Exits with 2, saying why, when no accessibility bus can be reached.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSet>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {

// An object on the bus: the connection that serves it and its path.
struct Reference
{
    QString service;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Reference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Reference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Reference)
Q_DECLARE_METATYPE(QList<Reference>)

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString componentInterface = QStringLiteral("org.a11y.atspi.Component");
constexpr int timeoutMilliseconds = 10000;
// Far more than any window holds; a tree that goes on is cut there.
constexpr int objectLimit = 50000;

// The names of the state bits, in their order on the bus.
const char* const stateNames[] = {"invalid", "active", "armed", "busy", "checked", "collapsed", "defunct", "editable",
    "enabled", "expandable", "expanded", "focusable", "focused", "has-tooltip", "horizontal", "iconified", "modal",
    "multi-line", "multiselectable", "opaque", "pressed", "resizable", "selectable", "selected", "sensitive", "showing",
    "single-line", "stale", "transient", "vertical", "visible", "manages-descendants", "indeterminate", "required",
    "truncated", "animated", "invalid-entry", "supports-autocompletion", "selectable-text", "is-default", "visited",
    "checkable", "has-popup", "read-only"};

QString quoted(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

class Dumper
{
public:
    Dumper(QDBusConnection bus, QTextStream& out)
        : m_bus(std::move(bus))
        , m_out(out)
    {
    }

    QDBusMessage call(const Reference& object, const QString& interface, const QString& method,
        const QVariantList& arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path.path(), interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, timeoutMilliseconds);
    }

    QString property(const Reference& object, const QString& name) const
    {
        const QDBusMessage reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), {accessibleInterface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    }

    QList<Reference> children(const Reference& object) const
    {
        const QDBusMessage reply = call(object, accessibleInterface, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qdbus_cast<QList<Reference>>(reply.arguments().constFirst());
    }

    QString states(const Reference& object) const
    {
        const QDBusMessage reply = call(object, accessibleInterface, QStringLiteral("GetState"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
        QStringList names;
        for (int word = 0; word < words.size(); ++word)
            for (int bit = 0; bit < 32; ++bit)
                if (words.at(word) & (1u << bit)) {
                    const int state = word * 32 + bit;
                    names << (state < int(std::size(stateNames)) ? QString::fromLatin1(stateNames[state])
                                                                 : QString::number(state));
                }
        return names.join(QLatin1Char(' '));
    }

    void dump(const Reference& object, int depth)
    {
        if (m_seen.contains(object.path.path()) || m_seen.size() >= objectLimit)
            return;
        m_seen.insert(object.path.path());
        const QDBusMessage role = call(object, accessibleInterface, QStringLiteral("GetRoleName"));
        QString line = QString(depth * 2, QLatin1Char(' '))
            + (role.arguments().isEmpty() ? QStringLiteral("?") : role.arguments().constFirst().toString());
        line += QLatin1Char(' ') + quoted(property(object, QStringLiteral("Name")));
        if (const QString description = property(object, QStringLiteral("Description")); !description.isEmpty())
            line += QStringLiteral(" desc=") + quoted(description);
        const QDBusMessage interfaces = call(object, accessibleInterface, QStringLiteral("GetInterfaces"));
        if (!interfaces.arguments().isEmpty()
            && interfaces.arguments().constFirst().toStringList().contains(textInterface)) {
            const QDBusMessage text = call(object, textInterface, QStringLiteral("GetText"), {0, -1});
            if (!text.arguments().isEmpty())
                line += QStringLiteral(" text=") + quoted(text.arguments().constFirst().toString());
        }
        line += QStringLiteral(" [") + states(object) + QStringLiteral("] ");
        if (!interfaces.arguments().isEmpty()
            && interfaces.arguments().constFirst().toStringList().contains(componentInterface)) {
            // Coordinates on the screen (0), not in the window.
            const QDBusMessage extents = call(object, componentInterface, QStringLiteral("GetExtents"), {0u});
            if (!extents.arguments().isEmpty()) {
                int x = 0, y = 0, width = 0, height = 0;
                const QDBusArgument box = extents.arguments().constFirst().value<QDBusArgument>();
                box.beginStructure();
                box >> x >> y >> width >> height;
                box.endStructure();
                line += QStringLiteral("@%1,%2,%3,%4 ").arg(x).arg(y).arg(width).arg(height);
            }
        }
        line += object.path.path();
        m_out << line << '\n';
        for (const Reference& child : children(object))
            dump(child, depth + 1);
    }

    // One line for an event `message` that an object sent.
    QString describeEvent(const QDBusMessage& message) const
    {
        const Reference source {message.service(), QDBusObjectPath(message.path())};
        const QVariantList arguments = message.arguments();
        QString kind
            = message.interface().section(QLatin1Char('.'), -1).toLower() + QLatin1Char(':') + kebab(message.member());
        const QString detail = arguments.value(0).toString();
        if (!detail.isEmpty())
            kind += QLatin1Char(':') + detail;
        const QDBusMessage role = call(source, accessibleInterface, QStringLiteral("GetRoleName"));
        return kind + QLatin1Char(' ') + QString::number(arguments.value(1).toInt()) + QLatin1Char(' ')
            + (role.arguments().isEmpty() ? QStringLiteral("?") : role.arguments().constFirst().toString())
            + QLatin1Char(' ') + quoted(property(source, QStringLiteral("Name"))) + QLatin1Char(' ') + message.path();
    }

private:
    // "StateChanged" as the event's name reads: "state-changed".
    static QString kebab(const QString& member)
    {
        QString name;
        for (const QChar c : member) {
            if (c.isUpper() && !name.isEmpty())
                name += QLatin1Char('-');
            name += c.toLower();
        }
        return name;
    }

    QDBusConnection m_bus;
    QTextStream& m_out;
    QSet<QString> m_seen;
};

// Prints the events of the kinds a screen reader follows as they arrive.
class Listener : public QObject
{
    Q_OBJECT

public:
    Listener(const Dumper& dumper, QTextStream& out, QString service)
        : m_dumper(dumper)
        , m_out(out)
        , m_service(std::move(service))
    {
    }

public slots:
    void event(const QDBusMessage& message)
    {
        if (!m_service.isEmpty() && message.service() != m_service)
            return;
        m_out << m_dumper.describeEvent(message) << '\n';
        m_out.flush();
    }

private:
    const Dumper& m_dumper;
    QTextStream& m_out;
    QString m_service;
};

// The kinds of events listened for, as a screen reader asks for them, and the interfaces they
// arrive on.
// A control renamed under the keyboard ("Edit" that becomes "Done") is read out again by its new name.
const char* const listenedEvents[] = {
    "focus:", "window:", "object:state-changed:", "object:children-changed:", "object:property-change:accessible-name"};
const char* const eventInterfaces[]
    = {"org.a11y.atspi.Event.Focus", "org.a11y.atspi.Event.Window", "org.a11y.atspi.Event.Object"};

int listen(QDBusConnection bus, const Dumper& dumper, QTextStream& out, const QString& service)
{
    Listener listener(dumper, out, service);
    for (const char* interface : eventInterfaces)
        bus.connect(QString(), QString(), QLatin1String(interface), QString(), &listener, SLOT(event(QDBusMessage)));
    QDBusInterface registry(QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), bus);
    registry.setTimeout(timeoutMilliseconds);
    for (const char* event : listenedEvents)
        registry.call(QStringLiteral("RegisterEvent"), QLatin1String(event), QStringList(), QString());
    out << "listening\n";
    out.flush();
    // Until the standard input closes.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    QCoreApplication::exec();
    // The last events sent before the input closed.
    QCoreApplication::processEvents();
    out.flush();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<QList<Reference>>();
    QTextStream out(stdout);
    QTextStream errors(stderr);

    qint64 pid = -1;
    const QStringList arguments = application.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--pid")); at >= 0 && at + 1 < arguments.size())
        pid = arguments.at(at + 1).toLongLong();

    // The accessibility bus is found through the session bus.
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        errors << "no session bus: " << session.lastError().message() << '\n';
        return 2;
    }
    QDBusInterface launcher(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), session);
    launcher.setTimeout(timeoutMilliseconds);
    const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
    if (!address.isValid() || address.value().isEmpty()) {
        errors << "no AT-SPI bus: " << address.error().message() << '\n';
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("atspi-dump"));
    if (!bus.isConnected()) {
        errors << "cannot connect to the AT-SPI bus: " << bus.lastError().message() << '\n';
        return 2;
    }

    Dumper dumper(bus, out);
    const Reference registry {
        QStringLiteral("org.a11y.atspi.Registry"), QDBusObjectPath("/org/a11y/atspi/accessible/root")};
    int found = 0;
    QString service;
    for (const Reference& application : dumper.children(registry)) {
        if (pid >= 0) {
            QDBusInterface daemon(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), bus);
            const QDBusReply<uint> owner
                = daemon.call(QStringLiteral("GetConnectionUnixProcessID"), application.service);
            if (!owner.isValid() || qint64(owner.value()) != pid)
                continue;
        }
        ++found;
        service = application.service;
        if (!arguments.contains(QStringLiteral("--listen")))
            dumper.dump(application, 0);
    }
    if (found > 0 && arguments.contains(QStringLiteral("--listen")))
        return listen(bus, dumper, out, pid >= 0 ? service : QString());
    out.flush();
    if (found == 0) {
        errors << "no program of that process on the AT-SPI bus\n";
        return 1;
    }
    return 0;
}

#include "AtSpiDump.moc"
