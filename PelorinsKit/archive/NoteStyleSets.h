#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The line styles of notes read from their dictionary form, each built once for all the notes read
// with it: building one looks up the system font.
class NoteStyleSets
{
public:
    const QVariantMap& forName(const QString& styleName);
    const QVariantMap& checkList();

private:
    static const QVariantMap& get(std::optional<QVariantMap>& set, QVariantMap (*make)());

    std::optional<QVariantMap> m_title;
    std::optional<QVariantMap> m_header;
    std::optional<QVariantMap> m_normal;
    std::optional<QVariantMap> m_checkList;
};
