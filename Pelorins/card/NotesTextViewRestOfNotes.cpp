// The notes below the part a card shows, put in once their editing has begun.

#include "Pelorins/card/NotesTextView.h"

#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesMimeData.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/RichTextCodec.h"

#include <QApplication>
#include <QClipboard>
#include <QFutureWatcher>
#include <QTextBlock>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Where each hashtag name is last written in the text from `from` on.
QHash<QString, int> lastNamedAt(const QString& text, int from)
{
    QHash<QString, int> named = tagNamesLastAt(QStringView(text).mid(from));
    for (int& position : named)
        position += from;
    return named;
}

} // namespace

void NotesTextView::startPuttingInRestOfNotes()
{
    m_restFrom = m_storage.length();
    m_restVouched = m_parentCell && m_parentCell->holdsShownNotes();
    m_restNotes.reset();
    m_restPutIn = 0;
    m_restWindow = AttributedString();
    m_selectsRest = false;
    if (!m_restTimer) {
        m_restTimer = new QTimer(this);
        m_restTimer->setInterval(0);
        connect(m_restTimer, &QTimer::timeout, this, [this] { putInPieceOfNotes(false); });
        m_restDecoding = new QFutureWatcher<ReadNotes>(this);
        connect(m_restDecoding, &QFutureWatcher<ReadNotes>::finished, this, [this] {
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
    // The hashtag names of the rest are read there too: the card's tags follow the whole notes.
    m_restDecoding->setFuture(
        QtConcurrent::run(m_decodingThread.get(), [data = m_restDecodedFrom, from = *m_restFrom] {
            ReadNotes read {RichTextCodec::decode(data), {}};
            if (read.notes)
                read.lastNamedAt = lastNamedAt(read.notes->string(), from);
            return read;
        }));
}

void NotesTextView::putInRestOfNotes()
{
    if (isPuttingInRestOfNotes())
        putInPieceOfNotes(true);
}

void NotesTextView::dropRestOfNotes()
{
    m_restFrom.reset();
    m_restNotes.reset();
    m_restWindow = AttributedString();
    m_restNamedAt.clear();
    m_cardTagsAwaitRest = false;
    m_restPutIn = 0;
    m_selectsRest = false;
    m_restDecodedFrom = QByteArray();
    if (m_restTimer)
        m_restTimer->stop();
}

bool NotesTextView::readRestOfNotes()
{
    if (!isPuttingInRestOfNotes())
        return false;
    if (m_restNotes)
        return true;
    // The card keeps the notes decoded, as reading them here would have kept them.
    QHash<QString, int> named;
    const bool decoded = !m_restDecodedFrom.isNull();
    if (decoded) {
        m_restDecoding->waitForFinished();
        ReadNotes read = m_restDecoding->result();
        named = std::move(read.lastNamedAt);
        if (ListItem* card = m_parentCell ? m_parentCell->objectValue() : nullptr)
            card->setDecodedNotes(m_restDecodedFrom, read.notes);
    }
    std::optional<AttributedString> notes = m_parentCell ? m_parentCell->notesOfCard() : std::nullopt;
    if (!notes) {
        dropRestOfNotes();
        return false;
    }
    // The editor holds the first lines of the notes as the cell put them in, as the cell vouched
    // or as nothing changed it before the rest is read. Holding anything else, it takes the whole
    // notes.
    const int held = *m_restFrom;
    if (held > notes->length()
        || (!m_restVouched
            && (m_storage.length() != held
                || QStringView(notes->string()).left(held) != QStringView(m_storage.string())))) {
        runProgrammaticChange([&] { m_storage.setAttributedString(*notes); });
        styleTags();
        finishPuttingInRestOfNotes();
        return false;
    }
    m_restNamedAt = decoded ? std::move(named) : lastNamedAt(notes->string(), held);
    m_restNotes = std::move(notes);
    if (std::exchange(m_cardTagsAwaitRest, false))
        updateCardTags(TextRange {});
    return true;
}

void NotesTextView::readRestBeforeChange()
{
    // Unless the cell vouched for the text held, it is told from the notes' first lines only
    // while nothing has changed it.
    if (!m_restVouched)
        readRestOfNotes();
}

bool NotesTextView::restNamesTag(const QString& name) const
{
    const auto found = m_restNamedAt.constFind(name);
    return isRestRead() && found != m_restNamedAt.cend() && *found >= restStart();
}

QStringList NotesTextView::restTagNames() const
{
    // In a steady order: by where they are last written.
    QList<std::pair<int, QString>> named;
    if (isRestRead()) {
        for (auto it = m_restNamedAt.cbegin(); it != m_restNamedAt.cend(); ++it)
            if (*it >= restStart())
                named.append({*it, it.key()});
    }
    std::sort(named.begin(), named.end());
    QStringList names;
    for (const auto& [position, name] : std::as_const(named))
        names.append(name);
    return names;
}

int NotesTextView::restStart() const
{
    return *m_restFrom + m_restPutIn;
}

void NotesTextView::holdRestWindow(int from, int end)
{
    if (from >= m_restWindowFrom && end <= m_restWindowFrom + m_restWindow.length())
        return;
    constexpr int piecesInWindow = 8;
    const qsizetype lineEnd = m_restNotes->string().indexOf(QLatin1Char('\n'), from + piecesInWindow * restPieceLength);
    const int windowEnd = std::max(end, lineEnd < 0 ? m_restNotes->length() : int(lineEnd) + 1);
    m_restWindow = m_restNotes->attributedSubstring(TextRange {from, windowEnd - from});
    m_restWindowFrom = from;
}

int NotesTextView::restPieceEnd(int from)
{
    const int length = m_restNotes->length();
    holdRestWindow(from, std::min(from + restPieceLength, length));
    // Where the runs from `from` on reach the piece's cost; no piece costs more characters than
    // its length.
    int cost = 0;
    int reached = from;
    m_restWindow.enumerateAttributes(
        TextRange {from - m_restWindowFrom, restPieceLength}, [&](const QVariantMap&, TextRange run) {
            if (cost >= restPieceLength)
                return;
            cost += restRunCost;
            const int characters = std::clamp(restPieceLength - cost, 1, run.length);
            cost += characters;
            reached = m_restWindowFrom + run.location + characters;
        });
    if (reached >= length)
        return length;
    const qsizetype lineEnd = m_restNotes->string().indexOf(QLatin1Char('\n'), reached - 1);
    return lineEnd < 0 ? length : int(lineEnd) + 1;
}

AttributedString NotesTextView::restPiece(int from, int end)
{
    holdRestWindow(from, end);
    return m_restWindow.attributedSubstring(TextRange {from - m_restWindowFrom, end - from});
}

AttributedString NotesTextView::restNotYetIn()
{
    return styledAsPutIn(
        m_restNotes->attributedSubstring(TextRange {restStart(), m_restNotes->length() - restStart()}), tagColours());
}

AttributedString NotesTextView::styledAsPutIn(AttributedString lines, const QHash<QString, int>& colours)
{
    QList<std::pair<TextRange, QVariant>> lineStyles;
    lines.enumerateAttribute(
        AttributeKey::noteStyleName, TextRange {0, lines.length()}, [&](const QVariant& value, TextRange range) {
            lineStyles.append({range, value});
        });
    qsizetype line = 0;
    styleHashtagsOnLines(
        lines,
        [&](int position) {
            while (line + 1 < lineStyles.size() && lineStyles.at(line).first.end() <= position)
                ++line;
            return lineStyles.isEmpty() ? QVariant() : lineStyles.at(line).second;
        },
        [&colours](const QString& name) -> std::optional<int> {
            const auto found = colours.constFind(name);
            return found == colours.cend() ? std::nullopt : std::optional<int>(*found);
        },
        TextRange {});
    return lines;
}

AttributedString NotesTextView::wholeNotes()
{
    if (!readRestOfNotes())
        return m_storage.attributedString();
    AttributedString whole = m_storage.attributedString();
    whole.append(restNotYetIn());
    return whole;
}

std::function<AttributedString()> NotesTextView::wholeNotesLater()
{
    // Reading the rest may give the editor the whole notes: the text held is taken after.
    if (!readRestOfNotes())
        return [held = m_storage.pieces()] { return held.attributedString(); };
    return [held = m_storage.pieces(), notes = *m_restNotes, from = restStart(), colours = tagColours()] {
        AttributedString whole = held.attributedString();
        whole.append(styledAsPutIn(notes.attributedSubstring(TextRange {from, notes.length() - from}), colours));
        return whole;
    };
}

bool NotesTextView::putInPieceOfNotes(bool all)
{
    if (!m_restNotes) {
        if (!readRestOfNotes())
            return false;
        if (!all)
            return true;
    }
    const int from = restStart();
    const int end = all ? m_restNotes->length() : restPieceEnd(from);
    const int at = m_storage.length();
    // A caret at the end of the text (editing begun from the keyboard) stays at the end of the
    // notes: a move nobody made, told to no one. So does the end of a selection of all of them.
    m_puttingInPiece = true;
    runProgrammaticChange([&] { m_storage.insert(restPiece(from, end), at); });
    m_puttingInPiece = false;
    m_restPutIn += end - from;
    // Their hashtags show as those above them do, from the line the piece goes on. Only those in
    // the lines shown are drawn in a colour of their own: the pieces after the first go in far
    // below them, and reading the lines shown again for each would cost more than the piece.
    const int lineStart = document()->findBlock(at).position();
    styleTagsOf(TextRange {lineStart, m_storage.length() - lineStart});
    if (lineStart <= shownRange().end())
        applyExtraSelections();
    if (end < m_restNotes->length())
        return true;
    finishPuttingInRestOfNotes();
    return false;
}
void NotesTextView::selectAllOfNotes()
{
    readRestOfNotes();
    selectAll();
    m_selectsRest = isPuttingInRestOfNotes();
}

void NotesTextView::takeSelectedRestOfNotesAway()
{
    if (m_selectsRest)
        finishPuttingInRestOfNotes();
}

void NotesTextView::copyWholeNotes(bool cut)
{
    // What is left of the rest has its hashtags styled only once a paste asks for a type that
    // holds styles, in the tags' colours as they are now: the plain text another program takes
    // needs none of it, and styling it cost more than the rest of the copy.
    std::function<AttributedString()> whole = wholeNotesLater();
    QString text = m_storage.pieces().substring(TextRange {0, m_storage.length()});
    if (isRestRead())
        text.append(QStringView(m_restNotes->string()).mid(restStart()));
    const TextRange all {0, int(text.size())};
    QApplication::clipboard()->setMimeData(new NotesMimeData(text, std::move(whole), all));
    if (!cut)
        return;
    // One change of the user's, all of the notes gone: undone as one step, the rest with it.
    takeSelectedRestOfNotesAway();
    textCursor().removeSelectedText();
}

void NotesTextView::finishPuttingInRestOfNotes()
{
    dropRestOfNotes();
    if (m_parentCell)
        m_parentCell->setFullTextSet(true);
    readTagNamesAhead();
}
