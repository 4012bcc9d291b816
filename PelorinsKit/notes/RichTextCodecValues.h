#pragma once

#include <QCborMap>
#include <QCborValue>
#include <QVariantMap>
#include <optional>

// Attribute values in their stored form, and the bounds stored bytes are read within: shared by
// the codec, its reader of stored notes and its attribute editor.
namespace RichTextCodecValues {

// Link dictionaries nest a little (calendar data inside the link); nothing legitimate nests deep.
constexpr int maximumDepth = 16;

// Deflate never expands more than about 1032 to 1, so a size header beyond that ratio is corrupt
// and is refused before anything is allocated for it.
constexpr qsizetype maximumInflation = 1032;

std::optional<QCborValue> encodeMap(const QVariantMap& map, int depth);
// Values without a stored form are left out with a console line when `lenient`; otherwise they
// make the whole set unstorable.
std::optional<QCborMap> encodeAttributes(const QVariantMap& attributes, bool lenient);
std::optional<QVariantMap> decodeMap(const QCborMap& map, int depth);

} // namespace RichTextCodecValues
