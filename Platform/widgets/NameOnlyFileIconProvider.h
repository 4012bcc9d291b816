#pragma once

#include <QFileIconProvider>
#include <QIcon>

// Icons and type names for the files a file panel lists, told from their names and their kind
// (folder or not) alone. Qt's own provider reads a file whose name does not tell its type to
// sniff its contents, on the main thread, and a file whose read blocks (a FIFO, a device, a file
// of /proc) then holds the panel and the program for good. No listed file is opened here.
//
// The panel's listing thread asks it as well: the icons are made once, on the thread that makes
// the provider, and only copied afterwards.
class NameOnlyFileIconProvider : public QFileIconProvider
{
public:
    NameOnlyFileIconProvider();

    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
    using QFileIconProvider::icon;

private:
    QIcon m_folder;
    QIcon m_file;
    QIcon m_drive;
};
