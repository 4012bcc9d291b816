/*
 * Collects matching Qt warnings during a test. Each catcher installs a static handler, keeps
 * warnings that begin with one of its prefixes, and passes all other messages on to the handler it
 * replaced. Catchers form a stack through s_current and m_outer, so they must be destroyed in
 * reverse order of creation.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>

// Collects the Qt warnings that begin with `prefix` (or any of `prefixes`) while it lives; every
// other message goes to the handler installed before it.
class QtWarningCatcher
{
public:
    explicit QtWarningCatcher(QString prefix)
        : QtWarningCatcher(QStringList {std::move(prefix)})
    {
    }
    explicit QtWarningCatcher(QStringList prefixes)
        : m_prefixes(std::move(prefixes))
        , m_outer(s_current)
    {
        // This is set before installing because the handler reads s_current on the first message
        // it gets.
        s_current = this;
        m_previous = qInstallMessageHandler(&QtWarningCatcher::handle);
    }
    ~QtWarningCatcher()
    {
        // This puts back the handler replaced in the constructor and the catcher that was current
        // before this one.
        qInstallMessageHandler(m_previous);
        s_current = m_outer;
    }
    QtWarningCatcher(const QtWarningCatcher&) = delete;
    QtWarningCatcher& operator=(const QtWarningCatcher&) = delete;

    QStringList caught() const { return m_caught; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QtWarningCatcher* catcher = s_current;
        const auto begins = [&](const QString& prefix) { return message.startsWith(prefix); };
        // Only the current catcher's prefixes are tested, and only warning-level messages can be
        // caught.
        if (type == QtWarningMsg && std::any_of(catcher->m_prefixes.cbegin(), catcher->m_prefixes.cend(), begins))
            catcher->m_caught.append(message);
        else if (catcher->m_previous)
            catcher->m_previous(type, context, message);
    }

    inline static QtWarningCatcher* s_current = nullptr;
    QStringList m_prefixes;
    QtWarningCatcher* m_outer;
    QtMessageHandler m_previous = nullptr;
    QStringList m_caught;
};
