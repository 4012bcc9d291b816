#include "PelorinsKit/notes/TextDocumentTextStorage.h"

#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/ParagraphStyle.h"
#include "PelorinsKit/notes/TextAttachmentObject.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextFrame>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

QVariantMap characterAttributesOf(const QTextFormat& format)
{
    return format.property(TextDocumentTextStorage::characterAttributesProperty).toMap();
}

QVariantMap lineAttributesOf(const QTextBlock& block)
{
    return block.blockFormat().property(TextDocumentTextStorage::lineAttributesProperty).toMap();
}

bool isBlockSeparator(QChar character)
{
    // The document turns each of these into a block of its own; keeping each one character long
    // keeps every position the same in both forms.
    return character == QLatin1Char('\n') || character == QLatin1Char('\r') || character == QChar::ParagraphSeparator;
}

// The position of the separator that ends `block`.
int separatorPosition(const QTextBlock& block)
{
    return block.position() + block.length() - 1;
}

TextRange intersection(TextRange a, TextRange b)
{
    const int start = std::max(a.location, b.location);
    const int end = std::min(a.end(), b.end());
    return TextRange {start, std::max(0, end - start)};
}

// One stretch of characters with one character format, as the document holds them.
struct Piece
{
    TextRange range;
    QString text;
    QTextCharFormat format;
    int formatIndex;
    QTextBlock block;
};

// The pieces of `range` in text order, the line feed ending each block included.
QList<Piece> piecesOf(QTextDocument* document, TextRange range)
{
    QList<Piece> pieces;
    for (QTextBlock block = document->findBlock(range.location); block.isValid() && block.position() < range.end();
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const TextRange part = intersection(TextRange {fragment.position(), fragment.length()}, range);
            if (part.length > 0)
                pieces.append(Piece {part, fragment.text().mid(part.location - fragment.position(), part.length),
                    fragment.charFormat(), fragment.charFormatIndex(), block});
        }
        const int separator = separatorPosition(block);
        if (block.next().isValid() && range.contains(separator))
            pieces.append(Piece {TextRange {separator, 1}, QStringLiteral("\n"), block.next().charFormat(),
                block.next().charFormatIndex(), block});
    }
    return pieces;
}

// The document's own copy of a format equal to `format`, when it holds one. The document looks up
// every format inserted among its own, comparing an equal one property by property and the maps
// of attributes in depth, unless the two share their data: a copy of its own costs a pointer
// compare instead, at every run and every line put in.
QTextFormat documentsOwn(const QTextDocument* document, const QTextFormat& format)
{
    const QList<QTextFormat> held = document->allFormats();
    const auto found = std::find(held.cbegin(), held.cend(), format);
    return found == held.cend() ? format : *found;
}

} // namespace

const QStringList& TextDocumentTextStorage::lineAttributeNames()
{
    static const QStringList names {
        AttributeKey::noteStyleName, AttributeKey::isChecklistChecked, AttributeKey::paragraphStyle};
    return names;
}

TextDocumentTextStorage::TextDocumentTextStorage(QTextDocument* document, const FileIconProvider* fileIcons)
    : m_document(document)
{
    // One drawing object per document, however many storages look at it.
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    if (!layout->handlerForObject(TextAttachmentObject::objectType))
        layout->registerHandler(TextAttachmentObject::objectType, new TextAttachmentObject(fileIcons, document));
    m_text = ChunkedAttributedString(read(TextRange {0, length()}));
    m_following = QObject::connect(document, &QTextDocument::contentsChange, document,
        [this](int from, int removed, int added) { follow(from, removed, added); });
}

TextDocumentTextStorage::~TextDocumentTextStorage()
{
    QObject::disconnect(m_following);
}

void TextDocumentTextStorage::follow(int from, int removed, int added)
{
    const int length = this->length();
    // A change of attributes that this storage made and followed already.
    if (std::optional<ChunkedAttributedString> followed = std::exchange(m_followed, std::nullopt)) {
        if (removed == added && followed->length() == length) {
            m_text = std::move(*followed);
            m_wholeCurrent = false;
            return;
        }
    }
    const auto readAll = [&] {
        ++m_timesReadWhole;
        const QString before = m_text.substring(TextRange {0, m_text.length()});
        m_text = ChunkedAttributedString(read(TextRange {0, length}));
        m_wholeCurrent = false;
        if (m_linesChanged)
            m_linesChanged(TextRange {0, length}, before);
    };
    if (m_text.length() - removed + added != length || from < 0) {
        readAll();
        return;
    }
    // Whole lines, from the one before the change (its line feed takes the format of the line
    // after it) to the end of the last line changed.
    QTextBlock first = m_document->findBlock(std::clamp(from, 0, length));
    if (first.previous().isValid())
        first = first.previous();
    const QTextBlock last = m_document->findBlock(std::clamp(from + added, 0, length));
    const int start = first.position();
    const int end = std::min(last.position() + last.length(), length);
    const int endBefore = end - added + removed;
    if (start > from || end < start || endBefore < start || endBefore > m_text.length()) {
        readAll();
        return;
    }
    const AttributedString lines = read(TextRange {start, end - start});
    // A change that changed nothing leaves the text shared by those holding it.
    if (endBefore - start == lines.length() && m_text.attributedSubstring({start, lines.length()}) == lines)
        return;
    const QString before = m_linesChanged ? m_text.substring(TextRange {start, endBefore - start}) : QString();
    m_text.replaceCharacters(TextRange {start, endBefore - start}, lines);
    m_wholeCurrent = false;
    if (m_linesChanged)
        m_linesChanged(TextRange {start, lines.length()}, before);
}

QTextCharFormat TextDocumentTextStorage::charFormat(const QVariantMap& characterAttributes)
{
    QTextCharFormat format;
    if (characterAttributes.isEmpty())
        return format;
    format.setProperty(characterAttributesProperty, characterAttributes);
    const QVariant font = characterAttributes.value(AttributeKey::font);
    if (font.typeId() == QMetaType::QFont)
        format.setFont(font.value<QFont>(), QTextCharFormat::FontPropertiesAll);
    const QVariant colour = characterAttributes.value(AttributeKey::foregroundColor);
    if (colour.typeId() == QMetaType::QColor)
        format.setForeground(colour.value<QColor>());
    if (characterAttributes.value(AttributeKey::strikethroughStyle).toInt() != 0)
        format.setFontStrikeOut(true);
    if (characterAttributes.contains(AttributeKey::attachment))
        format.setObjectType(TextAttachmentObject::objectType);
    const QVariant link = characterAttributes.value(AttributeKey::link);
    if (link.isValid()) {
        format.setAnchor(true);
        format.setAnchorHref(link.typeId() == QMetaType::QUrl ? link.toUrl().toString() : link.toString());
    }
    return format;
}

QVariantMap TextDocumentTextStorage::split(const QVariantMap& attributes, bool lineLevel)
{
    QVariantMap part;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        if (lineAttributeNames().contains(it.key()) == lineLevel)
            part.insert(it.key(), it.value());
    return part;
}

QTextBlockFormat TextDocumentTextStorage::blockFormat(const QVariantMap& lineAttributes)
{
    QTextBlockFormat format;
    if (lineAttributes.isEmpty())
        return format;
    format.setProperty(lineAttributesProperty, lineAttributes);
    const QVariant paragraph = lineAttributes.value(AttributeKey::paragraphStyle);
    if (paragraph.typeId() == qMetaTypeId<ParagraphStyle>()) {
        const auto style = paragraph.value<ParagraphStyle>();
        format.setTopMargin(style.paragraphSpacingBefore);
        format.setBottomMargin(style.paragraphSpacing);
        format.setLeftMargin(style.headIndent);
        format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
    }
    return format;
}

QVariantMap TextDocumentTextStorage::attributes(const QTextCharFormat& charFormat, const QTextBlockFormat& blockFormat)
{
    QVariantMap attributes = split(characterAttributesOf(charFormat), false);
    // Text typed after an attachment takes its format without the object type: it is text.
    if (charFormat.objectType() != TextAttachmentObject::objectType)
        attributes.remove(AttributeKey::attachment);
    attributes.insert(split(blockFormat.property(lineAttributesProperty).toMap(), true));
    return attributes;
}

QString TextDocumentTextStorage::string() const
{
    return attributedString().string();
}

void TextDocumentTextStorage::catchUp() const
{
    // Changes made while the document tells of another are told to no one: text of another
    // length is read again whole.
    if (m_text.length() != length()) {
        ++m_timesReadWhole;
        m_text = ChunkedAttributedString(read(TextRange {0, length()}));
        m_wholeCurrent = false;
    }
}

const AttributedString& TextDocumentTextStorage::attributedString() const
{
    catchUp();
    if (!m_wholeCurrent) {
        ++m_timesReadWhole;
        m_whole = m_text.attributedString();
        m_wholeCurrent = true;
    }
    return m_whole;
}

const ChunkedAttributedString& TextDocumentTextStorage::pieces() const
{
    catchUp();
    return m_text;
}

QString TextDocumentTextStorage::substring(TextRange range) const
{
    return pieces().substring(range);
}

int TextDocumentTextStorage::length() const
{
    return m_document ? m_document->characterCount() - 1 : 0;
}

TextRange TextDocumentTextStorage::clipped(TextRange range) const
{
    const int start = std::clamp(range.location, 0, length());
    const int end = std::clamp(range.end(), start, length());
    return TextRange {start, end - start};
}

AttributedString TextDocumentTextStorage::attributedSubstring(TextRange range) const
{
    return read(range);
}

AttributedString TextDocumentTextStorage::read(TextRange range) const
{
    AttributedString text;
    range = clipped(range);
    if (!m_document || range.length == 0)
        return text;
    // Most stretches share a character format and a line format: their attributes are made once,
    // the format read only then.
    QHash<std::pair<int, int>, QVariantMap> made;
    const auto attributesOf = [&](int formatIndex, const auto& formatted, const QTextBlock& block) {
        const std::pair<int, int> key {formatIndex, block.blockFormatIndex()};
        auto attributes = made.constFind(key);
        if (attributes == made.cend())
            attributes = made.insert(key, this->attributes(formatted.charFormat(), block.blockFormat()));
        return *attributes;
    };
    // Lines and their fragments follow each other: where each starts is counted on, not looked up
    // in the document for each of them.
    QTextBlock block = m_document->findBlock(range.location);
    for (int start = block.isValid() ? block.position() : 0; block.isValid() && start < range.end();
         start += block.length(), block = block.next()) {
        const QString line = block.text();
        int fragmentStart = start;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int length = fragment.length();
            const TextRange part = intersection(TextRange {fragmentStart, length}, range);
            if (part.length > 0)
                text.append(QStringView(line).mid(part.location - start, part.length),
                    attributesOf(fragment.charFormatIndex(), fragment, block));
            fragmentStart += length;
        }
        const QTextBlock next = block.next();
        if (next.isValid() && range.contains(start + block.length() - 1))
            text.append(u"\n", attributesOf(next.charFormatIndex(), next, block));
    }
    return text;
}

QList<TextRange> TextDocumentTextStorage::attachmentRanges(TextRange within) const
{
    QList<TextRange> ranges;
    const TextRange range = clipped(within);
    // Most notes hold none: the text says so faster than its runs.
    if (!substring(range).contains(AttributedString::attachmentCharacter))
        return ranges;
    const AttributedString text = m_text.attributedSubstring(range);
    text.enumerateAttribute(AttributeKey::attachment, TextRange {0, text.length()},
        [&ranges, &range](const QVariant& value, TextRange run) {
            if (value.isValid())
                ranges.append(TextRange {range.location + run.location, run.length});
        });
    return ranges;
}

QVariant TextDocumentTextStorage::attribute(const QString& key, int index) const
{
    if (index < 0 || index >= length())
        return QVariant();
    return attributedSubstring(TextRange {index, 1}).attributes(0).value(key);
}

void TextDocumentTextStorage::editLines(TextRange range, const std::function<void(QVariantMap&)>& edit)
{
    range = clipped(range);
    if (!m_document || range.length == 0)
        return;
    // Neighbouring lines given one format are given it at once, and lines that keep theirs are left
    // alone: a format set line by line over thousands of lines is a change of the document each.
    // The edit depends on a line's attributes only, so each format of the document is edited once.
    QHash<int, QTextBlockFormat> edited;
    QTextCursor cursor(m_document);
    std::optional<std::pair<int, QTextBlockFormat>> stretch;
    int stretchEnd = -1;
    const auto setStretch = [&] {
        if (!stretch)
            return;
        cursor.setPosition(stretch->first);
        cursor.setPosition(stretchEnd, QTextCursor::KeepAnchor);
        cursor.setBlockFormat(stretch->second);
        stretch.reset();
    };
    cursor.beginEditBlock();
    for (QTextBlock block = m_document->findBlock(range.location); block.isValid() && block.position() < range.end();
         block = block.next()) {
        auto format = edited.find(block.blockFormatIndex());
        if (format == edited.end()) {
            QVariantMap lineAttributes = lineAttributesOf(block);
            edit(lineAttributes);
            format = edited.insert(block.blockFormatIndex(), blockFormat(lineAttributes));
        }
        const int position = block.position();
        if (stretch && (stretchEnd != position - 1 || stretch->second != *format))
            setStretch();
        if (block.blockFormat() == *format)
            continue;
        if (!stretch)
            stretch.emplace(position, *format);
        stretchEnd = position + block.length() - 1;
    }
    setStretch();
    cursor.endEditBlock();
}

void TextDocumentTextStorage::editCharacters(TextRange range, const std::function<void(QVariantMap&)>& edit)
{
    range = clipped(range);
    if (!m_document || range.length == 0)
        return;
    // Formats are set after the walk: setting one merges and splits the fragments being walked.
    // Neighbouring pieces given one format are given it at once, and pieces that keep theirs are
    // left alone; each format of the document is edited once.
    const QList<Piece> pieces = piecesOf(m_document, range);
    QHash<int, QTextCharFormat> edited;
    QList<std::pair<TextRange, QTextCharFormat>> stretches;
    for (const Piece& piece : pieces) {
        auto format = edited.find(piece.formatIndex);
        if (format == edited.end()) {
            QVariantMap characterAttributes = characterAttributesOf(piece.format);
            edit(characterAttributes);
            format = edited.insert(piece.formatIndex, charFormat(characterAttributes));
        }
        if (piece.format == *format)
            continue;
        if (!stretches.isEmpty() && stretches.last().first.end() == piece.range.location
            && stretches.last().second == *format)
            stretches.last().first.length += piece.range.length;
        else
            stretches.append({piece.range, *format});
    }
    if (stretches.isEmpty())
        return;
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    for (const auto& [stretch, format] : std::as_const(stretches)) {
        cursor.setPosition(stretch.location);
        cursor.setPosition(stretch.end(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
}

void TextDocumentTextStorage::addAttributes(const QVariantMap& attributes, TextRange range)
{
    const QVariantMap lineAttributes = split(attributes, true);
    const QVariantMap characterAttributes = split(attributes, false);
    if (!lineAttributes.isEmpty())
        editLines(range, [&lineAttributes](QVariantMap& line) { line.insert(lineAttributes); });
    if (!characterAttributes.isEmpty())
        editCharacters(
            range, [&characterAttributes](QVariantMap& characters) { characters.insert(characterAttributes); });
}

bool TextDocumentTextStorage::addCharacterAttributes(const QList<std::pair<TextRange, QVariantMap>>& edits)
{
    if (!m_document)
        return false;
    QTextCursor cursor(m_document);
    bool editing = false;
    // Many ranges share their formats (the same text given the same attributes): each new format
    // is made once, for a format of the document and one of the few distinct sets added, and so
    // are the attributes its characters then read as on each kind of line.
    QList<QVariantMap> distinct;
    QHash<std::pair<int, qsizetype>, QTextCharFormat> made;
    QHash<std::pair<std::pair<int, qsizetype>, int>, QVariantMap> reads;
    QList<std::pair<TextRange, QVariantMap>> changed;
    bool inOrder = true;
    for (const auto& [edit, added] : edits) {
        const TextRange range = clipped(edit);
        if (range.length == 0)
            continue;
        qsizetype set = distinct.indexOf(added);
        if (set < 0) {
            set = distinct.size();
            distinct.append(added);
        }
        QList<std::pair<TextRange, QTextCharFormat>> changes;
        const QTextBlock block = m_document->findBlock(range.location);
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const TextRange part = intersection(TextRange {fragment.position(), fragment.length()}, range);
            if (part.length == 0)
                continue;
            const QVariantMap characters = characterAttributesOf(fragment.charFormat());
            bool holds = true;
            for (auto key = added.cbegin(); key != added.cend() && holds; ++key)
                holds = characters.value(key.key()) == key.value();
            if (holds)
                continue;
            const auto key = std::make_pair(fragment.charFormatIndex(), set);
            auto format = made.find(key);
            if (format == made.end()) {
                QVariantMap attributes = characters;
                attributes.insert(added);
                format = made.insert(key, charFormat(split(attributes, false)));
            }
            changes.append({part, *format});
            const auto readKey = std::make_pair(key, block.blockFormatIndex());
            auto read = reads.find(readKey);
            if (read == reads.end())
                read = reads.insert(readKey, attributes(*format, block.blockFormat()));
            inOrder = inOrder && (changed.isEmpty() || changed.last().first.end() <= part.location);
            changed.append({part, *read});
        }
        if (changes.isEmpty())
            continue;
        if (!editing) {
            // The text as it was before the first change: it is followed below. Read only then,
            // as ranges that hold their attributes already (a card's tags shown again) change
            // nothing.
            catchUp();
            cursor.beginEditBlock();
            editing = true;
        }
        // Set after the walk: setting a format merges and splits the fragments being walked.
        for (const auto& [part, format] : std::as_const(changes)) {
            cursor.setPosition(part.location);
            cursor.setPosition(part.end(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    if (!editing)
        return false;
    // The characters changed read as they will once the edit is done: the text is brought up to
    // date here, not read again line by line (all of it, after a long paste styled).
    if (inOrder) {
        ChunkedAttributedString followed = m_text;
        followed.setAttributes(changed);
        m_followed = std::move(followed);
    }
    cursor.endEditBlock();
    // Inside an edit of its caller the document tells of the change when that edit ends; it is
    // then read as any other.
    m_followed.reset();
    return true;
}

void TextDocumentTextStorage::removeAttribute(const QString& key, TextRange range)
{
    if (lineAttributeNames().contains(key))
        editLines(range, [&key](QVariantMap& line) { line.remove(key); });
    else
        editCharacters(range, [&key](QVariantMap& characters) { characters.remove(key); });
}

void TextDocumentTextStorage::restyle(const QStringList& removed, const QVariantMap& added, TextRange range)
{
    const QVariantMap lineAttributes = split(added, true);
    const QVariantMap characterAttributes = split(added, false);
    QStringList lineRemoved;
    QStringList charactersRemoved;
    for (const QString& key : removed)
        (lineAttributeNames().contains(key) ? lineRemoved : charactersRemoved).append(key);
    if (!lineRemoved.isEmpty() || !lineAttributes.isEmpty()) {
        editLines(range, [&](QVariantMap& line) {
            for (const QString& key : std::as_const(lineRemoved))
                line.remove(key);
            line.insert(lineAttributes);
        });
    }
    if (!charactersRemoved.isEmpty() || !characterAttributes.isEmpty()) {
        editCharacters(range, [&](QVariantMap& characters) {
            for (const QString& key : std::as_const(charactersRemoved))
                characters.remove(key);
            characters.insert(characterAttributes);
        });
    }
}

void TextDocumentTextStorage::emptyQuietly()
{
    // The document lets go of all its lines at once, as when cleared, which drops the frame's
    // insets with them: they are set again. Nobody hears of the clearing itself: a cursor that a
    // listener dropped meanwhile stayed behind in the document's list of its cursors, and was
    // freed again later.
    const QTextFrameFormat frame = m_document->rootFrame()->frameFormat();
    const QSignalBlocker quiet(m_document);
    m_document->clear();
    m_document->rootFrame()->setFrameFormat(frame);
}

void TextDocumentTextStorage::replaceAll(const AttributedString& text)
{
    // The text put in after the emptying reads as a change of all of the text.
    emptyQuietly();
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    insertLines(cursor, text, false);
    // An empty line after the new text has no characters, hence no line attributes.
    if (cursor.atBlockStart() && cursor.blockFormat() != QTextBlockFormat())
        cursor.setBlockFormat(QTextBlockFormat());
    cursor.endEditBlock();
}

void TextDocumentTextStorage::setAttributedString(const AttributedString& text)
{
    // Taking long notes out of the document costs a piece of work for each line and each run of
    // them, far more than putting them in: it is emptied in one go, and tells of the change once
    // it is whole again.
    if (const int removed = length(); m_document && removed > 0) {
        emptyQuietly();
        emit m_document->contentsChange(0, removed, 0);
        emit m_document->contentsChanged();
    }
    replaceCharacters(TextRange {0, length()}, text);
}

void TextDocumentTextStorage::replaceCharacters(TextRange range, const AttributedString& text)
{
    range = clipped(range);
    if (!m_document)
        return;
    if (range.location == 0 && range.length == length() && range.length >= emptiedAtOnce) {
        replaceAll(text);
        return;
    }
    const QTextBlock head = m_document->findBlock(range.location);
    const bool headKept = head.position() < range.location;
    const QTextBlockFormat headFormat = head.blockFormat();
    // A whole text replaced leaves nothing of its last line: an empty line after the new text has
    // no characters, hence no line attributes (a check box, an indent) of the text that was there.
    const QTextBlockFormat tailFormat = range.location == 0 && range.end() == length()
        ? QTextBlockFormat()
        : m_document->findBlock(range.end()).blockFormat();

    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Lines joined by the removal keep the line of the character before the range.
    if (headKept && cursor.blockFormat() != headFormat)
        cursor.setBlockFormat(headFormat);
    insertLines(cursor, text, headKept);
    // A line starting right after the new text starts with a character that was there: it keeps
    // its line.
    if (cursor.atBlockStart() && cursor.blockFormat() != tailFormat)
        cursor.setBlockFormat(tailFormat);
    cursor.endEditBlock();
}

void TextDocumentTextStorage::insertLines(QTextCursor& cursor, const AttributedString& text, bool lineStartedBefore)
{
    // Each run goes in whole, lines and all, in one insertion; only where the line attributes
    // change is a line given its format. The formats are made once for each set of attributes:
    // most runs of a note share a few.
    struct Formats
    {
        QVariantMap attributes;
        QTextCharFormat characters;
        QTextBlockFormat line;
    };
    QList<Formats> made;
    const QTextDocument* document = cursor.document();
    const auto formatsOf = [&made, document](const QVariantMap& attributes) -> const Formats& {
        for (const Formats& formats : std::as_const(made))
            if (formats.attributes == attributes)
                return formats;
        // Few sets in all, but a long note may make many: only the latest are looked through.
        if (made.size() == 16)
            made.removeFirst();
        made.append({attributes, documentsOwn(document, charFormat(split(attributes, false))).toCharFormat(),
            documentsOwn(document, blockFormat(split(attributes, true))).toBlockFormat()});
        return made.last();
    };
    const QString& string = text.string();
    // The line the cursor is in starts with the next character put in: it takes that character's
    // line attributes.
    bool lineStartsHere = !lineStartedBefore;
    QTextBlockFormat lineFormat = cursor.blockFormat();
    text.enumerateAttributes(TextRange {0, text.length()}, [&](const QVariantMap& attributes, TextRange run) {
        const Formats& formats = formatsOf(attributes);
        const QTextCharFormat& characters = formats.characters;
        const QTextBlockFormat& line = formats.line;
        for (int at = run.location; at < run.end();) {
            if (lineStartsHere && lineFormat != line) {
                cursor.setBlockFormat(line);
                lineFormat = line;
            }
            lineStartsHere = false;
            // Lines begun in the run copy the format of the line it starts in: where that line's
            // differs, the first of them is put in alone and given its own.
            const QStringView rest = QStringView(string).mid(at, run.end() - at);
            qsizetype end = rest.size();
            const qsizetype carriageReturn = rest.indexOf(QLatin1Char('\r'));
            if (carriageReturn >= 0)
                end = carriageReturn;
            if (lineFormat != line) {
                for (qsizetype i = 0; i < end; ++i) {
                    if (isBlockSeparator(rest.at(i))) {
                        end = i + 1;
                        break;
                    }
                }
            }
            if (end == 0) {
                // A carriage return alone: the text edit would take it together with a line feed
                // after it as one line break, and every separator is one character here.
                cursor.insertBlock(lineFormat, characters);
                lineStartsHere = true;
                ++at;
                continue;
            }
            cursor.insertText(rest.left(end).toString(), characters);
            lineStartsHere = isBlockSeparator(rest.at(end - 1));
            at += int(end);
        }
    });
}
