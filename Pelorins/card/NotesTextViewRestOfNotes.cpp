// The notes below the part a card shows, put in once their editing has begun.

#include "Pelorins/card/NotesTextView.h"

#include "Pelorins/card/ListItemCellView.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/notes/RichTextCodec.h"

#include <QFutureWatcher>
#include <QTextBlock>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A piece takes a few milliseconds to put in: keys typed meanwhile wait no longer than that.
constexpr int pieceLength = 32 * 1024;

} // namespace

void NotesTextView::startPuttingInRestOfNotes()
{
    m_restFrom = m_storage.length();
    m_rest.reset();
    m_restPutIn = 0;
    if (!m_restTimer) {
        m_restTimer = new QTimer(this);
        m_restTimer->setInterval(0);
        connect(m_restTimer, &QTimer::timeout, this, [this] { putInPieceOfNotes(false); });
        m_restDecoding = new QFutureWatcher<std::optional<AttributedString>>(this);
        connect(m_restDecoding, &QFutureWatcher<std::optional<AttributedString>>::finished, this, [this] {
            if (isPuttingInRestOfNotes())
                m_restTimer->start();
        });
    }
    // Long notes take tens of milliseconds to decode: that happens on a thread of the editor's own
    // (the shared pool's threads are the painter's too), while the event loop goes on. Others the
    // card holds decoded already.
    ListItem* card = m_parentCell ? m_parentCell->objectValue() : nullptr;
    m_restDecodedFrom = QByteArray();
    if (!card || !m_parentCell->showsFirstLinesOfLongNotes()) {
        m_restTimer->start();
        return;
    }
    m_restDecodedFrom = card->attributedNotesData();
    if (!m_decodingThread) {
        m_decodingThread = std::make_unique<QThreadPool>();
        m_decodingThread->setMaxThreadCount(1);
    }
    m_restDecoding->setFuture(
        QtConcurrent::run(m_decodingThread.get(), [data = m_restDecodedFrom] { return RichTextCodec::decode(data); }));
}

void NotesTextView::putInRestOfNotes()
{
    if (isPuttingInRestOfNotes())
        putInPieceOfNotes(true);
}

void NotesTextView::dropRestOfNotes()
{
    m_restFrom.reset();
    m_rest.reset();
    m_restPutIn = 0;
    m_restDecodedFrom = QByteArray();
    if (m_restTimer)
        m_restTimer->stop();
}

bool NotesTextView::putInPieceOfNotes(bool all)
{
    if (!m_rest) {
        // The card keeps the notes decoded, as reading them here would have kept them.
        if (!m_restDecodedFrom.isNull()) {
            m_restDecoding->waitForFinished();
            if (ListItem* card = m_parentCell ? m_parentCell->objectValue() : nullptr)
                card->setDecodedNotes(m_restDecodedFrom, m_restDecoding->result());
        }
        const std::optional<AttributedString> notes = m_parentCell ? m_parentCell->notesOfCard() : std::nullopt;
        if (!notes) {
            dropRestOfNotes();
            return false;
        }
        // The editor holds the first lines of the notes as the cell put them in. Holding anything
        // else, it takes the whole notes.
        const int held = *m_restFrom;
        if (m_storage.length() != held || held > notes->length()
            || QStringView(notes->string()).left(held) != QStringView(m_storage.string())) {
            runProgrammaticChange([&] { m_storage.setAttributedString(*notes); });
            styleTags();
            finishPuttingInRestOfNotes();
            return false;
        }
        m_rest = notes->attributedSubstring(TextRange {held, notes->length() - held});
        if (!all)
            return true;
    }
    int end = m_rest->length();
    if (!all && m_restPutIn + pieceLength < end) {
        const qsizetype lineEnd = m_rest->string().indexOf(QLatin1Char('\n'), m_restPutIn + pieceLength);
        end = lineEnd < 0 ? end : int(lineEnd) + 1;
    }
    const int at = m_storage.length();
    // A caret at the end of the text (editing begun from the keyboard) stays at the end of the
    // notes: a move nobody made, told to no one.
    m_puttingInPiece = true;
    runProgrammaticChange([&] {
        m_storage.insert(m_rest->attributedSubstring(TextRange {m_restPutIn, end - m_restPutIn}), at);
    });
    m_puttingInPiece = false;
    m_restPutIn = end;
    // Their hashtags show as those above them do, from the line the piece goes on.
    const int lineStart = document()->findBlock(at).position();
    styleTags(TextRange {lineStart, m_storage.length() - lineStart});
    if (m_restPutIn < m_rest->length())
        return true;
    finishPuttingInRestOfNotes();
    return false;
}

void NotesTextView::finishPuttingInRestOfNotes()
{
    dropRestOfNotes();
    if (m_parentCell)
        m_parentCell->setFullTextSet(true);
}
