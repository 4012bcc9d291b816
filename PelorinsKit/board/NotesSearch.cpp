/*
 * Tests whether notes contain a term under Qt's simple case folding, holding its results equal to
 * QStringMatcher while skipping most of the text. The constructor folds the term once and derives
 * filters from its first and last characters. These are the code units that fold to the first one,
 * a masked byte or 16-bit unit for each end, and a flag for a last character no byte can match.
 * isIn picks a path from these: the full matcher when the first character folds outside ASCII, a
 * memchr or AVX2 scan for one-byte notes, and an indexOf or AVX2 scan for UTF-16 notes. Every
 * candidate is confirmed by comparing the whole folded term.
 */
#include "PelorinsKit/board/NotesSearch.h"

#include "PelorinsKit/notes/CompactText.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>
#include <type_traits>

namespace {

// Each byte's simple folding, as QString compares regardless of case.
const std::array<char32_t, 256>& latin1Folding()
{
    // Built once on first use by a static initializer, then shared by every search.
    static const std::array<char32_t, 256> table = [] {
        std::array<char32_t, 256> folded {};
        for (char32_t unit = 0; unit < 256; ++unit)
            folded.at(unit) = QChar::toCaseFolded(unit);
        return folded;
    }();
    return table;
}

// The bytes folding to `folded` as one byte compared under a case bit: none when no byte does,
// nullopt too when they are not a byte alone or a letter's two cases.
struct ByteSet
{
    // How many of the 256 bytes fold to the character; zero lets a one-byte search stop at once.
    int count = 0;
    uchar value = 0;
    uchar caseBit = 0;
    // Set when one byte, or a letter's two cases, cover every byte that folds to the character, so
    // a single masked compare finds them all.
    bool representable = false;
};

ByteSet bytesFoldingTo(char32_t folded)
{
    QList<uchar> bytes;
    for (int byte = 0; byte < 256; ++byte)
        if (latin1Folding().at(size_t(byte)) == folded)
            bytes.append(uchar(byte));
    ByteSet set;
    set.count = int(bytes.size());
    if (bytes.size() == 1) {
        set.value = bytes.first();
        set.representable = true;
    } else if (bytes.size() == 2 && (bytes.at(0) ^ bytes.at(1)) == 0x20) {
        set.value = bytes.at(0) | 0x20;
        set.caseBit = 0x20;
        set.representable = true;
    }
    return set;
}

// The units folding to one ASCII character as one unit compared under a case bit, when they are
// one unit alone or a letter's two cases.
template <typename Unit> std::optional<Unit> unitsAsOne(const QList<QChar>& units)
{
    // A single unit is compared exactly, with a zero case bit.
    if (units.size() == 1)
        return Unit {units.at(0).unicode(), 0};
    if (units.size() == 2 && (units.at(0).unicode() ^ units.at(1).unicode()) == 0x20)
        return Unit {char16_t(units.at(0).unicode() | 0x20), 0x20};
    return std::nullopt;
}

bool hasAvx2()
{
    // The processor is queried once and the answer kept for every later search.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace

NotesSearch::NotesSearch(const QString& term)
    : m_term(term)
    , m_matcher(term, Qt::CaseInsensitive)
{
    // The text compares unit by unit under the simple folding of each character.
    const char32_t first = m_term.isEmpty() ? 0 : QChar::toCaseFolded(m_term.front().unicode());
    // Only a first character folding to ASCII has a candidate list; otherwise m_firstCharacters
    // stays null and isIn falls back to the matcher.
    if (!m_term.isEmpty() && first < 128)
        m_firstCharacters = &foldingTo().at(first);
    // The second folded unit filters candidates cheaply before the full compare; it is left unset
    // for a surrogate.
    if (m_term.size() > 1 && !m_term.at(1).isSurrogate())
        m_second = QChar::toCaseFolded(m_term.at(1).unicode());
    for (QChar unit : std::as_const(m_term))
        m_foldedTerm.append(QChar::toCaseFolded(unit.unicode()));
    if (m_firstCharacters)
        for (QChar first : *m_firstCharacters)
            if (first.unicode() < 256)
                m_latin1FirstCharacters.append(char(first.unicode()));
    if (m_firstCharacters && !m_foldedTerm.isEmpty()) {
        // Both masked forms must exist for the AVX2 path to use them; the count alone still serves
        // m_lastNeverInLatin1.
        const ByteSet first = bytesFoldingTo(m_foldedTerm.first());
        const ByteSet last = bytesFoldingTo(m_foldedTerm.last());
        m_lastNeverInLatin1 = last.count == 0;
        if (first.representable && last.representable) {
            m_firstByte = FoldedByte {first.value, first.caseBit};
            m_lastByte = FoldedByte {last.value, last.caseBit};
        }
        const bool surrogates
            = std::any_of(m_term.cbegin(), m_term.cend(), [](QChar unit) { return unit.isSurrogate(); });
        // The UTF-16 masks compare single units, so they are built only when no surrogate is
        // present and the last character folds to ASCII; the first already does, as
        // m_firstCharacters is set.
        if (!surrogates && m_foldedTerm.last() < 128) {
            m_firstUnit = unitsAsOne<FoldedUnit>(*m_firstCharacters);
            m_lastUnit = unitsAsOne<FoldedUnit>(foldingTo().at(m_foldedTerm.last()));
        }
    }
}

template <typename View> bool NotesSearch::isIn(View text) const
{
    if (!m_firstCharacters) {
        // Finding text in Latin-1 regardless of case misses some foldings ("\u00B5" for "\u039C"):
        // such a search, rare, reads the text in full.
        if constexpr (std::is_same_v<View, QStringView>)
            return m_matcher.indexIn(text) >= 0;
        else
            return m_matcher.indexIn(QString(text)) >= 0;
    }
    if constexpr (std::is_same_v<View, QLatin1StringView>) {
        return isInLatin1(text);
    } else {
        if (m_firstUnit && m_lastUnit && hasAvx2())
            return isInUtf16Wide(text.utf16(), text.size());
        const qsizetype length = m_term.size();
        // The last position where the term still fits; a negative value means the text is too
        // short and no candidate is tried.
        const qsizetype last = text.size() - length;
        for (QChar first : *m_firstCharacters) {
            for (qsizetype at = text.indexOf(first); at >= 0 && at <= last; at = text.indexOf(first, at + 1)) {
                // The term has at least two units whenever m_second is set and at <= last, so
                // text[at + 1] lies inside the text.
                if (m_second && QChar::toCaseFolded(QChar(text[at + 1]).unicode()) != *m_second)
                    continue;
                // Candidates that pass the filters are confirmed by Qt's own case-insensitive
                // compare on a slice the term's length.
                if (text.sliced(at, length).compare(m_term, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
        return false;
    }
}

bool NotesSearch::matchesLatin1At(const uchar* bytes) const
{
    const std::array<char32_t, 256>& folded = latin1Folding();
    const qsizetype length = m_foldedTerm.size();
    qsizetype i = 0;
    // One byte per term unit, so the term's unit count is also the number of bytes read.
    while (i < length && folded[bytes[i]] == m_foldedTerm.at(i))
        ++i;
    return i == length;
}

__attribute__((target("avx2"))) bool NotesSearch::isInLatin1Wide(const uchar* bytes, qsizetype size) const
{
    const qsizetype length = m_foldedTerm.size();
    const qsizetype last = length - 1;
    const __m256i firstValue = _mm256_set1_epi8(char(m_firstByte->value));
    const __m256i firstCase = _mm256_set1_epi8(char(m_firstByte->caseBit));
    const __m256i lastValue = _mm256_set1_epi8(char(m_lastByte->value));
    const __m256i lastCase = _mm256_set1_epi8(char(m_lastByte->caseBit));
    qsizetype at = 0;
    // Both 32-byte reads must end inside the text; the second starts `last` bytes later. With size
    // 100 and a five-byte term, blocks start at 0, 32 and 64, and 64 + 4 + 32 = 100 still fits.
    for (; at + last + 32 <= size; at += 32) {
        const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        const __m256i ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + last));
        // ORing each byte with the case bit before the equality test accepts both cases of a
        // letter in a single compare.
        const __m256i fit = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(starts, firstCase), firstValue),
            _mm256_cmpeq_epi8(_mm256_or_si256(ends, lastCase), lastValue));
        // Candidates are taken lowest bit first, each cleared by places & (places - 1), so the
        // earliest start is confirmed first.
        for (auto places = uint32_t(_mm256_movemask_epi8(fit)); places != 0; places &= places - 1)
            if (matchesLatin1At(bytes + at + __builtin_ctz(places)))
                return true;
    }
    // Positions past the last full block are tried one by one; after the blocks above none remain.
    for (; at + length <= size; ++at)
        if (matchesLatin1At(bytes + at))
            return true;
    return false;
}

bool NotesSearch::matchesUtf16At(const char16_t* units) const
{
    // The term holds no surrogate: a unit of a pair in the text fits none of its characters,
    // folded by unit or by code point alike.
    const qsizetype length = m_foldedTerm.size();
    qsizetype i = 0;
    // Each unit folds alone, as the term was folded unit by unit in the constructor.
    while (i < length && QChar::toCaseFolded(char32_t(units[i])) == m_foldedTerm.at(i))
        ++i;
    return i == length;
}

__attribute__((target("avx2"))) bool NotesSearch::isInUtf16Wide(const char16_t* units, qsizetype size) const
{
    constexpr qsizetype perRead = 16;
    const qsizetype length = m_foldedTerm.size();
    const qsizetype last = length - 1;
    const __m256i firstValue = _mm256_set1_epi16(short(m_firstUnit->value));
    const __m256i firstCase = _mm256_set1_epi16(short(m_firstUnit->caseBit));
    const __m256i lastValue = _mm256_set1_epi16(short(m_lastUnit->value));
    const __m256i lastCase = _mm256_set1_epi16(short(m_lastUnit->caseBit));
    qsizetype at = 0;
    // As in the one-byte scan, but 16 units to a read; a fitting unit 3 sets mask bits 6 and 7,
    // and bit 6 divided by 2 gives back 3.
    for (; at + last + perRead <= size; at += perRead) {
        const __m256i starts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + at));
        const __m256i ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + at + last));
        const __m256i fit = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_or_si256(starts, firstCase), firstValue),
            _mm256_cmpeq_epi16(_mm256_or_si256(ends, lastCase), lastValue));
        // Two bits a unit: the lower of each pair says where.
        for (auto places = uint32_t(_mm256_movemask_epi8(fit)) & 0x55555555u; places != 0; places &= places - 1)
            if (matchesUtf16At(units + at + __builtin_ctz(places) / 2))
                return true;
    }
    for (; at + length <= size; ++at)
        if (matchesUtf16At(units + at))
            return true;
    return false;
}

bool NotesSearch::isInLatin1(QLatin1StringView text) const
{
    const auto* const bytes = reinterpret_cast<const uchar*>(text.data());
    const qsizetype size = text.size();
    // A character no byte folds as is never in one byte a character.
    if (m_lastNeverInLatin1)
        return false;
    // The wide scan needs both masked bytes; otherwise the loop below runs once for each byte that
    // may start the term.
    if (m_firstByte && hasAvx2())
        return isInLatin1Wide(bytes, size);
    const std::array<char32_t, 256>& folded = latin1Folding();
    const qsizetype length = m_foldedTerm.size();
    for (const char first : std::as_const(m_latin1FirstCharacters)) {
        for (qsizetype at = 0; at + length <= size;) {
            // The byte count limits memchr to starts that leave room for the whole term.
            const void* found = std::memchr(bytes + at, first, size_t(size - length + 1 - at));
            if (!found)
                break;
            at = static_cast<const uchar*>(found) - bytes;
            // memchr has already matched the first byte, and every listed byte folds as the term's
            // first character, so comparing starts at the second.
            qsizetype i = 1;
            while (i < length && folded[bytes[at + i]] == m_foldedTerm.at(i))
                ++i;
            if (i == length)
                return true;
            // Resuming one past the failed start finds overlapping occurrences.
            ++at;
        }
    }
    return false;
}

bool NotesSearch::isIn(const CompactText& text) const
{
    // The generic lambda instantiates the templated isIn for each view type visit can pass.
    return text.visit([this](auto view) { return isIn(view); });
}

void NotesSearch::prepareFolding()
{
    // Calling both functions builds their static tables now instead of inside the first search.
    latin1Folding();
    foldingTo();
}

const std::array<QList<QChar>, 128>& NotesSearch::foldingTo()
{
    static const std::array<QList<QChar>, 128> table = [] {
        std::array<QList<QChar>, 128> folding;
        // Every 16-bit unit is visited in ascending order, so each list holds its units ascending,
        // and the search tries them in that order.
        for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
            const char32_t folded = QChar::toCaseFolded(unit);
            if (folded < 128)
                folding.at(folded).append(QChar(char16_t(unit)));
        }
        return folding;
    }();
    return table;
}
