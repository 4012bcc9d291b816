/*
 * Lets a board change its background and carries the change through. `apply` runs a caller's
 * change on the board, saves it and posts the background-changed notification in the order asked,
 * and can delete the picture file the board named before. `copyChosenPicture` asks for a picture
 * through the open panel, checks it with `BackgroundPictureFiles::refusal`, and copies it into the
 * pictures folder under a name made from the board's identifier. `refuse` logs why a picture was
 * turned down and shows the reason in an alert when an alert presenter is given.
 */
#include "Pelorins/board/BackgroundChoices.h"

#include "Pelorins/board/BackgroundPictureFiles.h"
#include "PelorinsKit/model/DisplayItem.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/NotificationName.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/widgets/AlertPresenter.h"
#include "Platform/widgets/FilePanelPresenter.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

const QString BackgroundChoices::openPanelMessage
    = QStringLiteral("Choose a picture you want to use as your background");

BackgroundChoices::BackgroundChoices(Services services)
    : m_services(std::move(services))
{
    // A missing notification centre falls back to the shared one, so `apply` can post without
    // checking for null.
    if (!m_services.notificationCenter)
        m_services.notificationCenter = &NotificationCenter::shared();
}

void BackgroundChoices::apply(DisplayItem* board, const std::function<void(DisplayItem&)>& change, const void* sender,
    Order order, bool deletePrevious) const
{
    // The old name is read before `change` runs so it can be compared afterwards. With no board it
    // stays empty, the cast below gives null, and nothing is deleted.
    const QString previous = board ? board->bgImage() : QString();
    if (board)
        change(*board);
    // Saving is optional, and at most one of the two save steps runs, as `order` picks. The
    // notification is posted even when there is no board.
    if (order == Order::saveThenAnnounce && m_services.save)
        m_services.save();
    m_services.notificationCenter->post(NotificationName::backgroundChanged, sender);
    if (order == Order::announceThenSave && m_services.save)
        m_services.save();
    // Only a Kanban can own a custom picture file. The previous file goes only when the change
    // really gave the board another `bgImage`, and `removeCustomPicture` still keeps it if another
    // board names it.
    const auto* kanban = dynamic_cast<const Kanban*>(board);
    if (deletePrevious && kanban && previous != kanban->bgImage())
        BackgroundPictureFiles::removeCustomPicture(*kanban, previous);
}

std::optional<QString> BackgroundChoices::copyChosenPicture(
    const DisplayItem& board, QWidget* window, bool announceExisting) const
{
    // Without a window to show the panel on, or a presenter to show it, nothing is asked and none
    // is returned.
    if (!window || !m_services.filePanelPresenter)
        return std::nullopt;
    FilePanelPresenter::OpenPanel panel;
    panel.identifier = QStringLiteral("customBackground");
    panel.message = openPanelMessage;
    panel.allowedFileTypes = BackgroundPictureFiles::allowedFileTypes;
    panel.directory = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // An empty pictures location is only logged; the panel still opens, with an empty directory.
    if (panel.directory.isEmpty())
        ConsoleLog::write(QStringLiteral("Could not get photos directory"));
    const std::optional<QString> chosen = m_services.filePanelPresenter->runOpenPanel(panel, window);
    if (!chosen)
        return std::nullopt;
    // The pictures folder is looked up only after the choice. If there is none, the choice is
    // dropped with no alert.
    const std::optional<QString> folder = PictureFolders::picturesFolderURL();
    if (!folder)
        return std::nullopt;
    if (const QString reason = BackgroundPictureFiles::refusal(*chosen); !reason.isEmpty()) {
        refuse(reason, window);
        return std::nullopt;
    }
    // Named after the board, so two boards choosing one file keep a copy each.
    const QString fileName = board.uniqueIdentifier() + QLatin1Char('.') + QFileInfo(*chosen).suffix();
    // For example, board "A1" choosing "sky.JPG" gives "A1.JPG", with the suffix kept as typed. An
    // existing file of that name is only logged, since `copyIn` replaces it.
    if (announceExisting && QFileInfo::exists(QDir(*folder).filePath(fileName)))
        ConsoleLog::write(QStringLiteral("file already exists"));
    QString error;
    if (!BackgroundPictureFiles::copyIn(*chosen, fileName, &error)) {
        refuse(error, window);
        return std::nullopt;
    }
    // Gives back the bare file name, not the full path `copyIn` returns.
    return fileName;
}

void BackgroundChoices::refuse(const QString& reason, QWidget* window) const
{
    ConsoleLog::write(QStringLiteral("Something happend during copy ") + reason);
    if (!m_services.alertPresenter)
        return;
    AlertPresenter::Alert alert;
    alert.messageText = QStringLiteral("The picture cannot be used as the background.");
    // The reason gets a capital first letter and a full stop, so "the file is gone" shows as "The
    // file is gone.".
    alert.informativeText = reason.isEmpty() ? QString() : reason.at(0).toUpper() + reason.mid(1) + QLatin1Char('.');
    alert.buttonTitles = {QStringLiteral("OK")};
    m_services.alertPresenter->runModal(alert, window);
}
