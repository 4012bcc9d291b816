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

private:
    // The same for a QStringView or a QLatin1StringView.
    template <typename View> bool isIn(View text) const;
    // Notes in one byte a character, the term's first character folding to ASCII: each byte
    // that may start the term is found by memchr and the term compared through a table.
    bool isInLatin1(QLatin1StringView text) const;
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
};
