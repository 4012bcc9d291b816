#include "Platform/core/SyncAsWritten.h"

#include <QFileDevice>
#include <unistd.h>

SyncAsWritten::SyncAsWritten(QFileDevice& file, qint64 bytesPerSync)
    : m_file(file)
    , m_bytesPerSync(bytesPerSync)
{
}

void SyncAsWritten::written()
{
    const qint64 at = m_file.pos();
    if (at - m_synced < m_bytesPerSync || !m_file.flush() || m_file.handle() < 0)
        return;
    // A part that does not reach the disk now does with the file's own sync at its end.
    ::fdatasync(m_file.handle());
    m_synced = at;
    ++m_syncs;
}
