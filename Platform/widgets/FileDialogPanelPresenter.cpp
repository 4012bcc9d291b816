/*
 * Shows open and save panels as widget-based QFileDialogs whose accept() override chooses what a
 * button press does. run() gives the chosen absolute path, or nothing when the panel is cancelled
 * or makes no choice. Each panel starts in the folder remembered for its identifier, and when none
 * is usable in the suggested folder, Documents or home, in that order. After a choice, the
 * presenter keeps the chosen item's parent folder in UserDefaults under that identifier. One icon
 * provider is made lazily and shared by every panel.
 */
#include "Platform/widgets/FileDialogPanelPresenter.h"

#include "Platform/core/UserDefaults.h"
#include "Platform/widgets/NameOnlyFileIconProvider.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

// QFileDialog decides in accept() what the Open or Save button does with the current choice.
class PanelDialog : public QFileDialog
{
public:
    // Allowed types become one name filter: {"txt", "md"} gives "*.txt *.md".
    PanelDialog(QWidget* parent, const QStringList& allowedFileTypes, QAbstractFileIconProvider& iconProvider)
        : QFileDialog(parent)
        , m_allowedFileTypes(allowedFileTypes)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        // Before anything is listed.
        setIconProvider(&iconProvider);
        // Blocks only its parent's window when it has one, otherwise the whole application.
        setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        if (!allowedFileTypes.isEmpty()) {
            QStringList patterns;
            for (const QString& type : allowedFileTypes)
                patterns.append(QStringLiteral("*.") + type);
            setNameFilter(patterns.join(QLatin1Char(' ')));
        }
    }

    void setCanChooseDirectories(bool can) { m_canChooseDirectories = can; }

    std::optional<QString> run()
    {
        // An accepted dialog with no recorded choice, as after several files were selected, also
        // gives nothing.
        if (exec() != QDialog::Accepted || m_choice.isEmpty())
            return std::nullopt;
        return m_choice;
    }

    void accept() override
    {
        const QStringList files = selectedFiles();
        // With no file or several files, the base class decides, and no choice is recorded.
        if (files.size() != 1) {
            QFileDialog::accept();
            return;
        }
        if (acceptMode() == QFileDialog::AcceptOpen)
            acceptOpening(files.first());
        else
            acceptSaving(files.first());
    }

private:
    void acceptOpening(const QString& path)
    {
        const QFileInfo info(path);
        const bool allowed = FilePanelPresenter::hasAllowedType(path, m_allowedFileTypes);
        // A folder is chosen only when folders may be chosen and its name has an allowed type;
        // otherwise the panel goes into it.
        if (info.isDir()) {
            if (m_canChooseDirectories && allowed)
                choose(info.absoluteFilePath());
            else
                QFileDialog::accept(); // looks inside the folder
            return;
        }
        // An existing file of another type does nothing, and the panel stays open.
        if (info.exists() && !allowed)
            return;
        QFileDialog::accept(); // reports a name that does not exist
        // The base accept may keep the panel open, so the path is kept only if the dialog was
        // accepted.
        if (result() == QDialog::Accepted)
            m_choice = info.absoluteFilePath();
    }

    void acceptSaving(const QString& typed)
    {
        const QFileInfo typedInfo(typed);
        // A typed folder without an allowed type is entered rather than saved over.
        if (typedInfo.isDir() && !FilePanelPresenter::hasAllowedType(typed, m_allowedFileTypes)) {
            QFileDialog::accept(); // looks inside the folder
            return;
        }
        // The name as withAllowedType returns it is what gets checked for existence and chosen.
        const QFileInfo info(FilePanelPresenter::withAllowedType(typed, m_allowedFileTypes));
        if (info.exists()) {
            // No is the default, so pressing Enter keeps the existing file.
            const auto answer = QMessageBox::warning(this, windowTitle(),
                QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return;
        }
        choose(info.absoluteFilePath());
    }

    void choose(const QString& path)
    {
        m_choice = path;
        // Goes straight to QDialog::accept, past the checks in QFileDialog's own accept.
        QDialog::accept();
    }

    QStringList m_allowedFileTypes;
    bool m_canChooseDirectories = false;
    QString m_choice;
};

} // namespace

FileDialogPanelPresenter::FileDialogPanelPresenter(UserDefaults& defaults)
    : m_defaults(defaults)
{
}

NameOnlyFileIconProvider& FileDialogPanelPresenter::iconProvider()
{
    // On this thread, before the panel's listing thread asks it.
    if (!m_iconProvider)
        m_iconProvider = std::make_unique<NameOnlyFileIconProvider>();
    return *m_iconProvider;
}

std::optional<QString> FileDialogPanelPresenter::runOpenPanel(const OpenPanel& panel, QWidget* parent)
{
    // The provider belongs to the presenter and outlives the dialog.
    PanelDialog dialog(parent, panel.allowedFileTypes, iconProvider());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (panel.foldersOnly) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // A folders-only panel can always choose its folder.
    dialog.setCanChooseDirectories(panel.canChooseDirectories || panel.foldersOnly);
    if (!panel.message.isEmpty())
        dialog.setWindowTitle(panel.message);
    dialog.setDirectory(startFolder(panel.identifier, panel.directory));
    const std::optional<QString> chosen = dialog.run();
    remember(panel.identifier, chosen);
    return chosen;
}

std::optional<QString> FileDialogPanelPresenter::runSavePanel(const SavePanel& panel, QWidget* parent)
{
    PanelDialog dialog(parent, panel.allowedFileTypes, iconProvider());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A save panel has no suggested folder, so it falls back on the remembered one, then
    // Documents, then home.
    dialog.setDirectory(startFolder(panel.identifier, QString()));
    const std::optional<QString> chosen = dialog.run();
    remember(panel.identifier, chosen);
    return chosen;
}

QString FileDialogPanelPresenter::folderKey(const QString& identifier)
{
    // An identifier `x` is stored under "filePanelFolder.x".
    return QStringLiteral("filePanelFolder.") + identifier;
}

QString FileDialogPanelPresenter::startFolder(const QString& identifier, const QString& suggested) const
{
    // Without a folder of its own a dialog opens in the program's working folder, which means
    // nothing to the user.
    const QStringList candidates {identifier.isEmpty() ? QString() : m_defaults.stringForKey(folderKey(identifier)),
        suggested, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
    // The first candidate that exists as a folder wins, so a remembered folder that has since been
    // deleted falls through to the next.
    for (const QString& folder : candidates) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void FileDialogPanelPresenter::remember(const QString& identifier, const std::optional<QString>& chosen)
{
    // Cancelling, or having no identifier, leaves whatever folder was stored before.
    if (identifier.isEmpty() || !chosen)
        return;
    // A chosen package is a folder too: what is remembered is where it lies.
    m_defaults.setValue(folderKey(identifier), QFileInfo(*chosen).absolutePath());
}
