/*
 * Serves a copied selection of notes as clipboard data, each type written only when asked for.
 * Plain text is cut from the stored string on every request. The attributed-string JSON and the
 * HTML and ODF pair are written once and kept in m_written. Lines given through a maker are built
 * on the first request that needs their attributes.
 */
#include "Pelorins/card/NotesMimeData.h"

#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "PelorinsKit/archive/AttributedStringDictionary.h"
#include "PelorinsKit/model/NoteAttachments.h"
#include "PelorinsKit/notes/TextDocumentTextStorage.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocumentWriter>

namespace {

const QString plainType = QStringLiteral("text/plain");
const QString htmlType = QStringLiteral("text/html");
const QString openDocumentType = QStringLiteral("application/vnd.oasis.opendocument.text");

bool writesOpenDocument()
{
    // This is checked once per process, and the ODF type is offered and written only where the
    // writer supports it.
    static const bool writes = QTextDocumentWriter::supportedDocumentFormats().contains("ODF");
    return writes;
}

} // namespace

NotesMimeData::NotesMimeData(const AttributedString& lines, TextRange selection)
    : m_string(lines.string())
    , m_lines(lines)
    , m_selection(selection)
{
}

NotesMimeData::NotesMimeData(const QString& string, std::function<AttributedString()> makeLines, TextRange selection)
    : m_string(string)
    , m_makeLines(std::move(makeLines))
    , m_selection(selection)
{
}

const AttributedString& NotesMimeData::lines() const
{
    // The maker runs once: exchange leaves m_makeLines empty, and m_lines holds its result for
    // every later call.
    if (!m_lines)
        m_lines = std::exchange(m_makeLines, nullptr)();
    return *m_lines;
}

QStringList NotesMimeData::formats() const
{
    // A selection of zero or negative length offers no types, so hasFormat and retrieveData give
    // nothing for it.
    if (m_selection.length <= 0)
        return {};
    // The platform's types in the order a text edit gives them, then our own.
    QStringList types {plainType, htmlType};
    if (writesOpenDocument())
        types.append(openDocumentType);
    types.append(NotesTextView::attributedStringType);
    return types;
}

bool NotesMimeData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QVariant NotesMimeData::retrieveData(const QString& mimeType, QMetaType) const
{
    if (!hasFormat(mimeType))
        return {};
    // Plain text is never cached, since it is a slice of m_string that needs no lines built.
    if (mimeType == plainType)
        return plainText();
    // HTML and ODF are written together, so asking for one leaves the other already in m_written.
    if (!m_written.contains(mimeType)) {
        if (mimeType == NotesTextView::attributedStringType)
            m_written.insert(mimeType,
                QJsonDocument(AttributedStringDictionary::pasteboardRepresentation(stripImageAttachments(selected())))
                    .toJson(QJsonDocument::Compact));
        else
            writeRichTypes();
    }
    return m_written.value(mimeType);
}

AttributedString NotesMimeData::selected() const
{
    return lines().attributedSubstring(m_selection);
}

QString NotesMimeData::plainText() const
{
    // As a text edit gives its selection as plain text, in one pass: line and paragraph
    // separators become line feeds, no-break spaces spaces.
    QString text = m_string.mid(m_selection.location, m_selection.length);
    for (QChar& character : text) {
        switch (character.unicode()) {
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
            character = QLatin1Char('\n');
            break;
        case QChar::Nbsp:
            character = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return text;
}

void NotesMimeData::writeRichTypes() const
{
    // The lines of the selection laid into a document as the editor holds them, and the selection
    // copied from there as a text edit copies it.
    QTextDocument document;
    NotesTextView::setUpDocument(document);
    TextDocumentTextStorage storage(&document);
    storage.setAttributedString(lines());
    QTextCursor selection(&document);
    // The document holds all of lines(), so m_selection's offsets place the cursor unchanged.
    selection.setPosition(m_selection.location);
    selection.setPosition(m_selection.end(), QTextCursor::KeepAnchor);
    const QTextDocumentFragment fragment(selection);
    m_written.insert(htmlType, fragment.toHtml().toUtf8());
    if (writesOpenDocument()) {
        QBuffer buffer;
        QTextDocumentWriter writer(&buffer, "ODF");
        writer.write(fragment);
        m_written.insert(openDocumentType, buffer.data());
    }
}
