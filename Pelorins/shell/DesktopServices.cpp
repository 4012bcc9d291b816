/*
 * Holds the services the main window is assembled from and hands them over in one bundle from
 * forAssembly. The event store asks for calendar folders through the file-panel presenter, and the
 * reminder centre keeps its file in the application support folder when one is known.
 */
#include "Pelorins/shell/DesktopServices.h"

#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "Platform/core/DataFolders.h"

#include <QDesktopServices>
#include <QDir>

namespace {

// Shows a folders-only open panel; a cancelled panel gives nullopt and a chosen folder gives a
// one-item list.
std::optional<QStringList> chooseCalendarFolder(FilePanelPresenter& panels)
{
    FilePanelPresenter::OpenPanel panel;
    panel.identifier = QStringLiteral("calendarFolder");
    panel.message = local(QStringLiteral("Choose a Calendar Folder"));
    panel.foldersOnly = true;
    const std::optional<QString> folder = panels.runOpenPanel(panel, nullptr);
    if (!folder)
        return std::nullopt;
    return QStringList {*folder};
}

} // namespace

DesktopServices::DesktopServices(UserDefaults& defaults)
    : m_defaults(defaults)
    // Asked only once the panels are made.
    , m_eventStore(defaults, [this] { return chooseCalendarFolder(m_filePanelPresenter); })
    , m_filePanelPresenter(defaults)
{
    const QString folder = DataFolders::applicationSupportFolder();
    // With no support folder, the reminder centre is given no storage file.
    if (!folder.isEmpty())
        m_reminderCenter.setStorageFile(QDir(folder).filePath(ReminderCenter::fileName));
}

MainWindowAssembly::Services DesktopServices::forAssembly()
{
    // The URL opener passes straight to QDesktopServices, and the examples path is a Qt resource
    // path.
    return {m_defaults, CoreDataManager::shared(), m_eventStore, m_updater, m_alertPresenter, m_filePanelPresenter,
        [](const QUrl& url) { return QDesktopServices::openUrl(url); }, QStringLiteral(":/examples"), &m_reminderCenter,
        &m_systemEvents};
}
