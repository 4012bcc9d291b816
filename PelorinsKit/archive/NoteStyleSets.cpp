/*
 * Builds each style set on first use, keeps it in its optional member, and hands out the same set
 * for every later run of the payload. Any style name other than title or header gets the normal
 * set.
 */
#include "PelorinsKit/archive/NoteStyleSets.h"

#include "PelorinsKit/notes/NoteStyleName.h"
#include "PelorinsKit/notes/NoteTextConventions.h"

const QVariantMap& NoteStyleSets::forName(const QString& styleName)
{
    if (styleName == rawValue(NoteStyleName::title))
        return get(m_title, titleAttributes);
    if (styleName == rawValue(NoteStyleName::header))
        return get(m_header, headerAttributes);
    return get(m_normal, normalAttributes);
}

const QVariantMap& NoteStyleSets::checkList()
{
    return get(m_checkList, checkListAttributes);
}

const QVariantMap& NoteStyleSets::get(std::optional<QVariantMap>& set, QVariantMap (*make)())
{
    if (!set)
        set = make();
    return *set;
}
