/*
 * Fills Qt's font database on its own thread, joined on destruction.
 */
#include "Platform/core/FontDatabaseWarmUp.h"

#include <QFontDatabase>
#include <QStringList>

FontDatabaseWarmUp::FontDatabaseWarmUp()
    : m_thread([] { QFontDatabase::families(); })
{
}

FontDatabaseWarmUp::~FontDatabaseWarmUp()
{
    m_thread.join();
}
