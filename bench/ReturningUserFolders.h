#pragma once

#include "Platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// The folders a launched program uses in a bench: a data folder the bench fills, the preferences
// of a user who has seen the board before, and a runtime folder of its own.
class ReturningUserFolders
{
public:
    ReturningUserFolders()
    {
        QDir().mkpath(dataFolder());
        QDir().mkpath(m_root.filePath(QStringLiteral("config")));
        QDir().mkpath(m_root.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        UserDefaults defaults(m_root.filePath(QStringLiteral("config/com.morvance.Pelorins.conf")));
        for (const char* flag : {"firstSetupCompleted", "addedMissingHistory", "doneCardsMigrated",
                 "convertedTagsToHashTags", "stylesUpdatedToVersion3", "viewAsMultiColumn", "windowPositionSet"})
            defaults.setValue(QLatin1String(flag), true);
        defaults.setValue(QStringLiteral("numberOfLaunches"), 5);
        defaults.setValue(QStringLiteral("lastSelectedSourceItem"), 0);
        defaults.synchronize();
    }

    QString dataFolder() const { return m_root.filePath(QStringLiteral("data")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No session bus: the desktop's notifications and sleep signals stay out of the figures.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        return environment;
    }

private:
    QTemporaryDir m_root;
};
