#pragma once

#include <QtGlobal>

class QFileDevice;

// Sends what is written to a file to the disk in parts as the writing goes, rather than all of
// it when the file is complete: a large file synced at its end (QSaveFile::commit) holds the
// thread for as long as the disk takes, while a part is short.
class SyncAsWritten
{
public:
    static constexpr qint64 defaultBytesPerSync = 8 * 1024 * 1024;

    explicit SyncAsWritten(QFileDevice& file, qint64 bytesPerSync = defaultBytesPerSync);

    // Sends the part written since the last one, once it is at least bytesPerSync long.
    void written();
    // How many parts were sent.
    int syncs() const { return m_syncs; }

private:
    QFileDevice& m_file;
    qint64 m_bytesPerSync;
    qint64 m_synced = 0;
    int m_syncs = 0;
};
