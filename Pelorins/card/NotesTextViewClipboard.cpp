// What the notes editor copies and takes in from the clipboard and from drops.

#include "Pelorins/card/NotesTextView.h"

#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesMimeData.h"
#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/NoteAttachments.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/services/MailMessageHeaders.h"

#include <QImage>
#include <QJsonDocument>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTextBlock>

namespace {

// Our own rich text on the pasteboard is read only up to this size.
constexpr qsizetype maximumPastedBytes = 16 * 1024 * 1024;
const QString mailMessageType = QStringLiteral("message/rfc822");

bool isMailFile(const QString& path)
{
    return path.endsWith(QStringLiteral(".eml"), Qt::CaseInsensitive)
        || QMimeDatabase().mimeTypeForFile(path).inherits(mailMessageType);
}

} // namespace

QMimeData* NotesTextView::createMimeDataFromSelection() const
{
    // The selected lines as they are now, written in each type only when a paste or a drop asks
    // for it. Lines that are all of the notes share the text put together, which typing on never
    // changes: it types into the pieces.
    const TextRange selected = selectedRanges().first();
    const int start = document()->findBlock(selected.location).position();
    const QTextBlock last = document()->findBlock(selected.end());
    const int end = std::min(last.position() + last.length() - 1, m_storage.length());
    return new NotesMimeData(m_storage.attributedString().attributedSubstring({start, end - start}),
        TextRange {selected.location - start, selected.length});
}

bool NotesTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasImage() || source->hasFormat(mailMessageType) || source->hasUrls()
        || source->hasFormat(attributedStringType) || QTextEdit::canInsertFromMimeData(source);
}

void NotesTextView::insertFromMimeData(const QMimeData* source)
{
    putInRestOfNotes();
    if (source->hasImage()) {
        // A picture without a file: it is attached as a file of its own.
        const QImage image = qvariant_cast<QImage>(source->imageData());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Pasted Image.png"));
        if (!image.isNull() && folder.isValid() && image.save(path))
            insertImageAttachment(path);
        else
            ConsoleLog::write(QStringLiteral("Could not attach the image attachment"));
        return;
    }
    QList<std::pair<QString, QByteArray>> messages;
    if (source->hasFormat(mailMessageType))
        messages.append({QStringLiteral("message"),
            source->data(mailMessageType).left(MailMessageHeaders::maximumHeaderBytes + 4)});
    const QList<QUrl> urls = source->hasUrls() ? source->urls() : QList<QUrl>();
    for (const QUrl& url : urls)
        if (url.isLocalFile() && isMailFile(url.toLocalFile()))
            messages.append({url.toLocalFile(), QByteArray()});
    if (!messages.isEmpty()) {
        insertMail(messages);
        return;
    }
    if (!urls.isEmpty()) {
        for (const QUrl& url : urls)
            insertFileOrLink(url);
        return;
    }
    if (source->hasFormat(attributedStringType)) {
        const QByteArray bytes = source->data(attributedStringType);
        std::optional<AttributedString> pasted;
        if (bytes.size() > maximumPastedBytes) {
            ConsoleLog::write(QStringLiteral("Pasted notes are larger than %1 bytes").arg(maximumPastedBytes));
        } else {
            const QJsonDocument document = QJsonDocument::fromJson(bytes);
            bool clipped = false;
            if (document.isObject())
                pasted = JSONReader::attributedStringFrom(document.object(), &clipped);
            if (!pasted)
                ConsoleLog::write(QStringLiteral("Pasted notes could not be read"));
            else if (clipped)
                ConsoleLog::write(
                    QStringLiteral("Pasted notes had styles past the end of their text: they were cut there"));
        }
        if (pasted) {
            restoreImageAttachments(*pasted);
            pasteAttributedString(*pasted);
            return;
        }
    }
    // A paste is a step of its own, as the title typed just before it is.
    const auto asStep = [this](const std::function<void()>& type) {
        if (m_parentCell)
            m_parentCell->typeAsStep(pasteTextActionName, type);
        else
            type();
    };
    if (source->hasText() && !source->hasHtml() && !isReadOnly()) {
        asStep([&] { pastePlainText(source->text()); });
        return;
    }
    asStep([&] { typeWithTypingAttributes([&] { QTextEdit::insertFromMimeData(source); }); });
}

void NotesTextView::pastePlainText(QString text)
{
    // Line breaks of every platform are one line feed each, as the text edit reads them.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Typed text in the typing attributes, put in as one insertion: the text edit's own paste made
    // a document of the text first and copied it over line by line, and the hashtags were then
    // styled one by one. They are styled here before the text goes in, as the lines pasted into
    // will have them (those joining the line pasted into take its style).
    const TextRange range = selectedRanges().first();
    AttributedString pasted(text, m_typingAttributes);
    const QTextBlock head = document()->findBlock(range.location);
    const QVariant headStyle = head.position() < range.location
        ? TextDocumentTextStorage::attributes(QTextCharFormat(), head.blockFormat()).value(AttributeKey::noteStyleName)
        : m_typingAttributes.value(AttributeKey::noteStyleName);
    const int firstBreak = int(text.indexOf(QLatin1Char('\n')));
    const int lastBreak = int(text.lastIndexOf(QLatin1Char('\n')));
    // The lines wholly put in: those after the one pasted into, up to the one the paste ends on.
    const TextRange within = firstBreak < lastBreak ? TextRange {firstBreak + 1, lastBreak - firstBreak} : TextRange {};
    // The board's tags for new names are made first, as the card's tags will follow the text,
    // when that takes no tag from the card: nothing is replaced, and the card's tags already
    // follow the rest of the text (or it has none).
    ListItem* card = m_parentCell ? m_parentCell->objectValue() : nullptr;
    const bool makeTags = card && range.length == 0 && (m_cardTagsFollowText || card->tags().isEmpty());
    const QStringList names = styleHashtags(
        pasted,
        [&](int position) {
            return firstBreak < 0 || position < firstBreak ? headStyle
                                                           : m_typingAttributes.value(AttributeKey::noteStyleName);
        },
        within, makeTags);
    if (within.length > 0)
        m_linesStyledAsPut = LinesStyledAsPut {TextRange {range.location + within.location, within.length}, names,
            m_storage.length() - range.length + pasted.length(), tagColours()};
    // The selection gives way to the text as the storage replaces characters: the line it
    // starts in keeps its style, and no typing format goes over the hashtags styled.
    if (range.length > 0)
        runProgrammaticChange([&] { setSelectedRanges({{range.location, 0}}); });
    typeWithTypingAttributes([&] {
        m_storage.replaceCharacters(range, pasted);
        setSelectedRanges({{range.location + pasted.length(), 0}});
    });
    m_linesStyledAsPut.reset();
}

void NotesTextView::pasteAttributedString(const AttributedString& pasted)
{
    if (isReadOnly())
        return;
    const TextRange range = selectedRanges().first();
    const QString text = m_storage.string();
    AttributedString fitted = pasted;
    const qsizetype firstBreak = fitted.string().indexOf(QLatin1Char('\n'));
    const qsizetype lastBreak = fitted.string().lastIndexOf(QLatin1Char('\n'));
    // Pasted into a line: its first line goes on in the style before the paste, its last line in
    // the style after it.
    if (range.location > 0 && text.at(range.location - 1) != QLatin1Char('\n')) {
        const QVariantMap before = m_storage.attributedSubstring({range.location - 1, 1}).attributes(0);
        fitted.setAttributes(before, {0, firstBreak >= 0 ? int(firstBreak) + 1 : fitted.length()});
    }
    if (range.end() < text.size() && text.at(range.end()) != QLatin1Char('\n')) {
        const QVariantMap after = m_storage.attributedSubstring({range.end(), 1}).attributes(0);
        const int from = lastBreak >= 0 ? int(lastBreak) + 1 : 0;
        fitted.setAttributes(after, {from, fitted.length() - from});
    }
    runStep(pasteTextActionName, [&] {
        m_storage.replaceCharacters(range, fitted);
        setSelectedRanges({{range.location + fitted.length(), 0}});
    });
    layoutCheckButtons();
    updateCellHeight();
}
