/*
 * Turns a card into what a screen reader speaks: a name from the first line of its notes, a
 * description joining its states, and its notes as text in which each attachment character reads
 * as a label. readableNotes is the shared step that of, named, nameOf and textOf all go through.
 * nameOf and textOf first try the card's plain notes text and decode the rich notes only when that
 * text holds an attachment character. Names are cut to the first line before reading, so long
 * notes are not converted in full just to get a name.
 */
#include "Pelorins/card/CardAccessibleText.h"

#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/AttributedString.h"
#include "PelorinsKit/notes/LinkAttachmentCell.h"

#include <QStringList>
#include <algorithm>

namespace {

// Returns empty when the attribute is not a TextAttachment, so that character is dropped from the
// reading. A file-backed attachment reads as its file name, or "Picture" when the name is empty.
// Any other attachment reads as the link cell's non-empty first and second lines joined with ", ",
// or as "Link" when there is no content or both lines are empty.
QString readableAttachment(const QVariant& value)
{
    if (!value.canConvert<TextAttachment>())
        return {};
    const TextAttachment attachment = value.value<TextAttachment>();
    if (attachment.fileWrapper) {
        const QString filename = attachment.fileWrapper->filename;
        return filename.isEmpty() ? local(QStringLiteral("Picture")) : filename;
    }
    const std::optional<LinkAttachmentCell::Content> shown = LinkAttachmentCell::content(attachment);
    if (!shown)
        return local(QStringLiteral("Link"));
    QStringList lines;
    for (const QString& line : {shown->firstLine, shown->secondLine})
        if (!line.isEmpty())
            lines << line;
    return lines.isEmpty() ? local(QStringLiteral("Link")) : lines.join(QStringLiteral(", "));
}

// Where the first line of `text` ends: at its first line break, else at its end.
qsizetype firstLineEnd(const QString& text)
{
    // Also counts \r, NEL and the Unicode line and paragraph separators as breaks, so "Buy
    // milk\r\nat noon" ends its first line at 8.
    const auto end = std::find_if(text.cbegin(), text.cend(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar(0x0085) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
    });
    return end - text.cbegin();
}

QString nameFromFirstLine(const QString& line)
{
    // Whitespace around the line is trimmed, and a blank first line or empty notes gives "Empty
    // Card".
    const QString name = line.trimmed();
    return name.isEmpty() ? local(QStringLiteral("Empty Card")) : name;
}

QString statesOf(const ListItem& card, const QString& dueText, bool overdue)
{
    QStringList states;
    if (card.done())
        states << local(QStringLiteral("done"));
    // An unset priority counts as not flagged. A done, flagged card with due text "Tomorrow" gives
    // "done, flagged, due Tomorrow", and a card with no state gives an empty string.
    if (card.priority().value_or(false))
        states << local(QStringLiteral("flagged"));
    if (!dueText.isEmpty())
        states << local(QStringLiteral("due %1")).arg(dueText);
    if (overdue)
        states << local(QStringLiteral("overdue"));
    return states.join(QStringLiteral(", "));
}

// The notes as they read when they hold no attachment: their plain text, which the card keeps as
// a search keeps it, so that reading them again decodes nothing. None when they hold one.
std::optional<QString> plainReadable(const ListItem& card)
{
    const QString text = card.plainNotesText().toString();
    if (text.contains(AttributedString::attachmentCharacter))
        return std::nullopt;
    return text;
}

} // namespace

QString CardAccessibleText::readableNotes(const AttributedString& notes)
{
    const QString& string = notes.string();
    // Notes without an attachment character come back as they are, skipping the
    // character-by-character rebuild.
    if (!string.contains(AttributedString::attachmentCharacter))
        return string;
    QString readable;
    readable.reserve(string.size());
    for (int at = 0; at < string.size(); ++at) {
        if (string.at(at) == AttributedString::attachmentCharacter)
            readable += readableAttachment(notes.attribute(AttributeKey::attachment, at));
        else
            readable += string.at(at);
    }
    return readable;
}

CardAccessibleText CardAccessibleText::of(const ListItem& card, const QString& dueText, bool overdue)
{
    return of(card, card.getAttributedNotes(), dueText, overdue);
}

CardAccessibleText CardAccessibleText::of(
    const ListItem& card, const std::optional<AttributedString>& notes, const QString& dueText, bool overdue)
{
    CardAccessibleText said;
    // Without notes the text stays empty and the name falls back to "Empty Card".
    if (notes)
        said.text = readableNotes(*notes);
    // The name is the first line: only it is looked for, however long the notes.
    said.name = nameFromFirstLine(said.text.left(firstLineEnd(said.text)));
    said.description = statesOf(card, dueText, overdue);
    return said;
}

CardAccessibleText CardAccessibleText::named(
    const ListItem& card, const AttributedString& notes, const QString& dueText, bool overdue)
{
    CardAccessibleText said;
    // Only the first line is converted, and text is left empty, unlike in of.
    const int end = int(firstLineEnd(notes.string()));
    said.name = nameFromFirstLine(readableNotes(notes.attributedSubstring(TextRange {0, end})));
    said.description = statesOf(card, dueText, overdue);
    return said;
}

QString CardAccessibleText::nameOf(const ListItem& card)
{
    // The plain text is used when it holds no attachment; otherwise only the first line of the
    // notes the card shows is decoded.
    if (const std::optional<QString> text = plainReadable(card))
        return nameFromFirstLine(text->left(firstLineEnd(*text)));
    QString firstLine;
    if (const std::optional<ListItem::ShownNotes> shown = card.shownNotes(false)) {
        const int end = int(firstLineEnd(shown->notes.string()));
        firstLine = readableNotes(shown->notes.attributedSubstring(TextRange {0, end}));
    }
    return nameFromFirstLine(firstLine);
}

QString CardAccessibleText::stateOf(const ListItem& card, const QDateTime& now)
{
    // Overdue is reported only for a card that is not done, and a card without a due date gets no
    // due text.
    const QString due = card.dueDate() ? DateHelpers::stringForDuedateCell(*card.dueDate(), now) : QString();
    return statesOf(card, due, !card.done() && card.isOverdue(now));
}

QString CardAccessibleText::textOf(const ListItem& card)
{
    // The rich notes are decoded only when the plain text holds an attachment, and a card without
    // notes reads as empty.
    if (std::optional<QString> text = plainReadable(card))
        return *text;
    const std::optional<AttributedString> notes = card.attributedNotesWithoutKeeping();
    return notes ? readableNotes(*notes) : QString();
}
