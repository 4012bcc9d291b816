#pragma once

#include "PelorinsKit/notes/AttributedString.h"

#include <QJsonObject>
#include <QVariantMap>

#include <optional>

class NoteStyleSets;

// Runs of notes read from their dictionary form (see AttributedStringDictionary.h).
namespace NoteRuns {

// The attributes of one run of notes (its range left out). Pictures carried as Base64 are written
// to new picture folders; unsafe picture names are dropped with a console line.
QVariantMap runAttributes(const QJsonObject& run, NoteStyleSets& styles);
// A hash of the keys and texts of attributes, which equal attributes share: other values are left
// out, since values of two types may compare equal.
size_t textsHash(const QVariantMap& attributes, size_t seed = 0);
// Whether a run lies within a text of `textLength`.
bool liesWithin(qint64 location, qint64 length, qint64 textLength);
// Adds a run to notes; one reaching outside the text is clipped to it. False when it was.
bool addRun(AttributedString& text, qint64 location, qint64 length, const QVariantMap& attributes);
// JSONReader::attributedStringFrom with the line styles of a whole payload; `clipped`, when given,
// tells whether a run reached outside the text.
std::optional<AttributedString> notesFrom(const QJsonObject& dict, NoteStyleSets& styles, bool* clipped = nullptr);

} // namespace NoteRuns
