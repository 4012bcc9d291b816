#pragma once

#include <QByteArray>
#include <QChar>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringMatcher>
#include <QStringView>
#include <array>
#include <optional>

class CompactText;

// Finds a search text in notes regardless of case, exactly as QString::contains() with
// Qt::CaseInsensitive does (simple case folding), but fast enough to search every card of a big
// board while the user types: when the text starts with a character whose folded form is ASCII,
// only the places holding a character of that fold are compared.
class NotesSearch
{
public:
    explicit NotesSearch(const QString& term);

    const QString& term() const { return m_term; }
    bool isIn(const CompactText& text) const;
    // Builds the tables of case folding every search shares, once in the program, on the
    // calling thread: the first search made then spends none of its time on them.
    static void prepareFolding();

private:
    // The same for a QStringView or a QLatin1StringView.
    template <typename View> bool isIn(View text) const;
    // Notes in one byte a character, the term's first character folding to ASCII: each byte
    // that may start the term is found by memchr and the term compared through a table.
    bool isInLatin1(QLatin1StringView text) const;
    // The same, 32 bytes at a time where the processor has AVX2: only places whose first byte
    // and whose byte under the term's last character both fit are compared.
    bool isInLatin1Wide(const uchar* bytes, qsizetype size) const;
    bool matchesLatin1At(const uchar* bytes) const;
    // Notes in two bytes a character (a picture's mark makes them so), 16 characters at a time
    // where the processor has AVX2, as for one byte a character.
    bool isInUtf16Wide(const char16_t* units, qsizetype size) const;
    bool matchesUtf16At(const char16_t* units) const;
    // For each ASCII character, the UTF-16 code units that fold to it ("k" has the Kelvin sign,
    // "s" the long s).
    static const std::array<QList<QChar>, 128>& foldingTo();

    QString m_term;
    QStringMatcher m_matcher;
    const QList<QChar>* m_firstCharacters = nullptr;
    std::optional<char32_t> m_second;
    // The term's units folded, and the Latin-1 characters that may start it.
    QList<char32_t> m_foldedTerm;
    QByteArray m_latin1FirstCharacters;
    // The bytes that fold as the term's first and last characters do, as a byte and the bits
    // set in it to compare: an ASCII letter stands for both its cases, with 0x20 set. No byte
    // folds as the last character when `m_lastNeverInLatin1`.
    struct FoldedByte
    {
        uchar value = 0;
        uchar caseBit = 0;
    };
    std::optional<FoldedByte> m_firstByte;
    std::optional<FoldedByte> m_lastByte;
    // The same for the UTF-16 units folding as the term's first and last characters, when both
    // fold to ASCII and the term holds no surrogate.
    struct FoldedUnit
    {
        char16_t value = 0;
        char16_t caseBit = 0;
    };
    std::optional<FoldedUnit> m_firstUnit;
    std::optional<FoldedUnit> m_lastUnit;
    bool m_lastNeverInLatin1 = false;
};
