// libFuzzer target: any sequence of UTF-16 code units, lone surrogates and nulls included, read as
// notes text by the tag scanner and by the hashtag expression. Both must end, and both must name
// the same tags at the same places. Built with clang by scripts/build-fuzz, never by the tests.

#include "PelorinsKit/model/Hashtags.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);

    QStringList names;
    QHash<QString, int> lastAt;
    for (const QRegularExpressionMatch& match : identifyTags(text)) {
        if (!names.contains(tagName(match)))
            names.append(tagName(match));
        lastAt.insert(tagName(match), int(match.capturedStart()));
    }
    if (tagNames(text) != names || tagNamesLastAt(text) != lastAt)
        std::abort();
    for (const QString& name : names) {
        if (isTagName(name) == name.isEmpty())
            std::abort();
    }
    return 0;
}
