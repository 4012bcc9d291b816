#include "PelorinsKit/notes/TextMeasures.h"

#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "PelorinsKit/notes/ParagraphStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <algorithm>
#include <utility>

namespace {

constexpr qreal lineFragmentPadding = 10;
constexpr qreal minimumHeight = 30;
const QSizeF linkCardSize(264, 40);
// What a file that is not a picture shows: its icon.
const QSizeF fileIconSize(32, 32);

constexpr int attachmentObjectType = QTextFormat::UserObject + 1;
constexpr int attachmentSizeProperty = QTextFormat::UserProperty + 1;

// Gives each attachment character of the measured document the size stored on its format.
class AttachmentSizer : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        return format.property(attachmentSizeProperty).toSizeF();
    }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override { }
};

QSizeF attachmentSize(const TextAttachment& attachment, qreal textWidth, qreal containerHeight)
{
    if (attachment.fileType == AttributeKey::link)
        return linkCardSize;
    QSizeF size = fileIconSize;
    if (attachment.fileWrapper) {
        QByteArray bytes = attachment.fileWrapper->contents;
        QBuffer buffer(&bytes);
        const QSize imageSize = QImageReader(&buffer).size();
        if (imageSize.isValid() && !imageSize.isEmpty())
            size = imageSize;
    }
    // Attachments scale proportionally down to fit the container, never up.
    const qreal scale = std::min({1.0, textWidth / size.width(), containerHeight / size.height()});
    return size * scale;
}

QTextBlockFormat blockFormat(const QVariantMap& attributes)
{
    QTextBlockFormat format;
    const QVariant value = attributes.value(AttributeKey::paragraphStyle);
    if (!value.canConvert<ParagraphStyle>())
        return format;
    const ParagraphStyle style = value.value<ParagraphStyle>();
    format.setAlignment(style.alignment);
    format.setTopMargin(style.paragraphSpacingBefore);
    format.setBottomMargin(style.paragraphSpacing);
    format.setLeftMargin(style.headIndent);
    format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
    if (style.tailIndent < 0)
        format.setRightMargin(-style.tailIndent);
    if (style.lineHeightMultiple > 0)
        format.setLineHeight(style.lineHeightMultiple * 100, QTextBlockFormat::ProportionalHeight);
    else if (style.minimumLineHeight > 0)
        format.setLineHeight(style.minimumLineHeight, QTextBlockFormat::MinimumHeight);
    return format;
}

QTextCharFormat charFormat(const QVariantMap& attributes)
{
    QTextCharFormat format;
    const QVariant font = attributes.value(AttributeKey::font);
    if (font.typeId() == QMetaType::QFont)
        format.setFont(font.value<QFont>(), QTextCharFormat::FontPropertiesAll);
    return format;
}

void insertRun(QTextCursor& cursor, const AttributedString& text, TextRange range, const QVariantMap& attributes,
    const QTextCharFormat& format, QSizeF container)
{
    const QVariant attachment = attributes.value(AttributeKey::attachment);
    if (!attachment.canConvert<TextAttachment>()) {
        cursor.insertText(text.string().mid(range.location, range.length), format);
        return;
    }
    QTextCharFormat objectFormat = format;
    objectFormat.setObjectType(attachmentObjectType);
    objectFormat.setProperty(attachmentSizeProperty,
        attachmentSize(attachment.value<TextAttachment>(), container.width(), container.height()));
    for (int i = 0; i < range.length; ++i)
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), objectFormat);
}

bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Fills the document line by line, in one pass over the runs of the text however it is handed
// over: each line of the text is one block, styled by the paragraph style of its first character;
// "\r\n" ends one line. One edit for the whole text: the layout runs once at its end instead of
// after every run inserted, and the cursor does not place itself on a laid-out line after each.
class Filler
{
public:
    Filler(QTextDocument& document, QSizeF container)
        : m_cursor(&document)
        , m_container(container)
    {
        m_cursor.beginEditBlock();
    }

    // The next part of the text.
    void add(const AttributedString& part)
    {
        part.enumerateAttributes(TextRange {0, part.length()}, [&](const QVariantMap& attributes, TextRange run) {
            int start = run.location;
            for (int i = run.location; i < run.end(); ++i) {
                const QChar c = part.string().at(i);
                if (!isLineTerminator(c))
                    continue;
                insert(part, TextRange {start, i - start}, attributes);
                start = i + 1;
                // The line feed of "\r\n" ends no second line.
                if (c == u'\n' && m_afterReturn) {
                    m_afterReturn = false;
                    continue;
                }
                if (m_lineStarting)
                    startLine(attributes);
                m_cursor.insertBlock(QTextBlockFormat());
                m_lineStarting = true;
                m_afterReturn = c == u'\r';
                m_endsWithTerminator = true;
            }
            insert(part, TextRange {start, run.end() - start}, attributes);
        });
    }

    // A terminator at the very end leaves an empty last line, which takes room too: it takes the
    // style of the line it ends.
    void finish()
    {
        if (m_endsWithTerminator)
            m_cursor.setBlockFormat(formatsOf(m_lastLineAttributes).line);
        m_cursor.endEditBlock();
    }

    // The document is laid out as far as it is filled while the edit pauses.
    void pause() { m_cursor.endEditBlock(); }
    void resume() { m_cursor.beginEditBlock(); }

private:
    void insert(const AttributedString& part, TextRange range, const QVariantMap& attributes)
    {
        if (range.length == 0)
            return;
        m_afterReturn = false;
        m_endsWithTerminator = false;
        if (m_lineStarting)
            startLine(attributes);
        insertRun(m_cursor, part, range, attributes, formatsOf(attributes).characters, m_container);
    }

    void startLine(const QVariantMap& attributes)
    {
        m_cursor.setBlockFormat(formatsOf(attributes).line);
        m_lastLineAttributes = attributes;
        m_lineStarting = false;
    }

    // The formats are made once for each set of attributes: most runs of a note share a few.
    struct Formats
    {
        QVariantMap attributes;
        QTextCharFormat characters;
        QTextBlockFormat line;
    };

    const Formats& formatsOf(const QVariantMap& attributes)
    {
        for (const Formats& formats : std::as_const(m_made))
            if (formats.attributes == attributes)
                return formats;
        // Few sets in all, but a long note may make many: only the latest are looked through.
        if (m_made.size() == 16)
            m_made.removeFirst();
        m_made.append({attributes, charFormat(attributes), blockFormat(attributes)});
        return m_made.last();
    }

    QTextCursor m_cursor;
    QSizeF m_container;
    QList<Formats> m_made;
    bool m_lineStarting = true;
    bool m_afterReturn = false;
    bool m_endsWithTerminator = false;
    QVariantMap m_lastLineAttributes;
};

// Whether the block's text goes on past its last line laid out: the layout stopped there.
bool cutShort(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    if (layout->lineCount() == 0)
        return true;
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return last.textStart() + last.textLength() < block.length() - 1;
}

// Whether the lines laid out so far settle what fits in the container: the layout lays out only
// the lines starting within it, and left some of the text filled out.
bool filledPast(const QTextDocument& document)
{
    return cutShort(document.lastBlock());
}

// The bottom of the last line that fits wholly inside the container, and whether a line reaches
// below it: one laid out, or one left out, which starts below.
std::pair<qreal, bool> usedHeight(const QTextDocument& document, qreal containerHeight)
{
    qreal used = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const qreal top = layout->position().y();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal bottom = top + line.y() + line.height();
            if (bottom > containerHeight)
                return {used, true};
            used = std::max(used, bottom);
        }
        if (cutShort(block))
            return {used, true};
    }
    return {used, false};
}

qreal textWidthOf(qreal width)
{
    return std::max(width - 2 * lineFragmentPadding, 1.0);
}

// The height, and whether the text reaches below the container.
std::pair<qreal, bool> measuredHeight(const AttributedString& text, qreal width, qreal containerHeight)
{
    if (text.isEmpty())
        return {minimumHeight, false};
    const qreal textWidth = textWidthOf(width);
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(0);
    document.setDefaultFont(systemFontOfSize(12, QFont::Normal));
    // Laid out as a card lays its notes out, only as far down as the container: the lines below
    // tell nothing, those of one paragraph going on past it too.
    auto* layout = new NotesDocumentLayout(&document);
    layout->setLaidOutHeight(containerHeight);
    document.setDocumentLayout(layout);
    document.setTextWidth(textWidth);
    AttachmentSizer sizer;
    layout->registerHandler(attachmentObjectType, &sizer);
    Filler filler(document, QSizeF(textWidth, containerHeight));
    // Only as much text as the container can show is filled in, in parts until the lines laid
    // out reach below the container. Parts of a few dozen usual lines come first, as many as the
    // container holds of them; then parts as long as what is filled. Each part ends a line: a
    // paragraph filled in part by part was laid out again as far as the container with each.
    constexpr int firstParts = 2048;
    constexpr int filledInFirstParts = 8 * firstParts;
    for (int filled = 0; filled < text.length();) {
        const int least = filled < filledInFirstParts ? firstParts : filled;
        const qsizetype lineEnd
            = filled + least < text.length() ? text.string().indexOf(QLatin1Char('\n'), filled + least - 1) : -1;
        const int part = lineEnd < 0 ? text.length() - filled : int(lineEnd) + 1 - filled;
        filler.add(part == text.length() ? text : text.attributedSubstring(TextRange {filled, part}));
        filled += part;
        if (filled >= text.length())
            break;
        filler.pause();
        const bool full = filledPast(document);
        filler.resume();
        if (full)
            break;
    }
    filler.finish();
    document.documentLayout()->documentSize(); // lays the document out
    const auto [used, reaches] = usedHeight(document, containerHeight);
    return {std::max(used + 10, minimumHeight), reaches};
}

} // namespace

qreal heightToFit(const AttributedString& text, qreal width)
{
    return measuredHeight(text, width, heightToFitContainer).first;
}

std::optional<qreal> heightToFitStart(const AttributedString& firstLines, qreal width)
{
    // Without the terminators at its end its last line is whole, laid out as in any longer text,
    // as are the lines above: the first of them that reaches below settles the height.
    int end = firstLines.length();
    while (end > 0 && isLineTerminator(firstLines.string().at(end - 1)))
        --end;
    const auto [height, reaches]
        = measuredHeight(end == firstLines.length() ? firstLines : firstLines.attributedSubstring(TextRange {0, end}),
            width, heightToFitContainer);
    return reaches ? std::optional(height) : std::nullopt;
}

QSizeF heightToFitAttachmentSize(const TextAttachment& attachment, qreal width)
{
    return attachmentSize(attachment, textWidthOf(width), heightToFitContainer);
}

#include "TextMeasures.moc"
