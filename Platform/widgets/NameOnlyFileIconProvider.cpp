#include "Platform/widgets/NameOnlyFileIconProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>

NameOnlyFileIconProvider::NameOnlyFileIconProvider()
    : m_folder(QFileIconProvider::icon(Folder))
    , m_file(QFileIconProvider::icon(File))
    , m_drive(QFileIconProvider::icon(Drive))
{
}

QIcon NameOnlyFileIconProvider::icon(const QFileInfo& info) const
{
    if (info.isRoot())
        return m_drive;
    return info.isDir() ? m_folder : m_file;
}

QString NameOnlyFileIconProvider::type(const QFileInfo& info) const
{
    // Only the type of a regular file is looked up in its contents; folders, links to nowhere,
    // pipes and devices are named from what the file system says of them.
    if (!info.isFile())
        return QFileIconProvider::type(info);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}
