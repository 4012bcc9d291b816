#include "Pelorins/board/BoardSearchText.h"

#include "PelorinsKit/board/NotesSearch.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/notes/RichTextCodec.h"

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <limits>

BoardSearchText::BoardSearchText(QObject* parent)
    : QObject(parent)
{
    // One processor is left to the thread that draws.
    m_threads.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &BoardSearchText::take);
    m_taking.setInterval(0);
    connect(&m_taking, &QTimer::timeout, this, &BoardSearchText::takeSome);
}

BoardSearchText::~BoardSearchText()
{
    cancel();
}

void BoardSearchText::prepare(Kanban* board)
{
    cancel();
    if (!board || board->isDeleted())
        return;
    for (ListItem* card : board->allCards()) {
        if (card->hasPlainNotesText())
            continue;
        m_cards << card;
        m_notes.push_back(card->attributedNotesData());
    }
    // The thread reads only its own copies of the stored bytes.
    if (m_cards.isEmpty())
        return;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancelled = cancelled;
    // Handed over by moving, not as the future's result, which is copied out.
    auto texts = std::make_shared<std::vector<CompactText>>(m_notes.size());
    m_read = texts;
    m_watcher.setFuture(QtConcurrent::run(&m_threads, [threads = &m_threads, notes = m_notes, cancelled, texts] {
        // The first keystroke spent most of a millisecond building these.
        NotesSearch::prepareFolding();
        // In runs of cards on the pool's threads side by side, so that a search made at once
        // is soon made again in full.
        constexpr size_t run = 256;
        std::vector<size_t> starts;
        for (size_t start = 0; start < notes.size(); start += run)
            starts.push_back(start);
        QtConcurrent::blockingMap(threads, starts, [&](size_t start) {
            RichTextCodec::StoredReader reader;
            for (size_t i = start; i < std::min(notes.size(), start + run) && !*cancelled; ++i)
                (*texts)[i] = ListItem::plainNotesText(notes[i], reader);
        });
    }));
}

void BoardSearchText::cancel()
{
    if (m_cancelled)
        *m_cancelled = true;
    m_watcher.waitForFinished();
    clear();
}

void BoardSearchText::clear()
{
    m_taking.stop();
    m_cancelled.reset();
    m_cards.clear();
    m_notes.clear();
    m_read.reset();
    m_texts.clear();
    m_taken = 0;
}

void BoardSearchText::take()
{
    if (!m_cancelled || *m_cancelled || !m_read)
        return;
    m_texts = std::move(*m_read);
    m_read.reset();
    m_taken = 0;
    m_taking.start();
}

void BoardSearchText::finishNow()
{
    if (!isPreparing())
        return;
    m_watcher.waitForFinished();
    take();
    takeUpTo(std::numeric_limits<qint64>::max());
}

void BoardSearchText::takeSome()
{
    // A slice short enough for the events between, long enough to take a big board in well
    // under a second.
    takeUpTo(4'000'000);
}

void BoardSearchText::takeUpTo(qint64 nanoseconds)
{
    QElapsedTimer timer;
    timer.start();
    const size_t count = std::min(m_texts.size(), size_t(m_cards.size()));
    while (m_taken < count && timer.nsecsElapsed() < nanoseconds) {
        // A card's text changes only if its notes are still those read. One a search read
        // meanwhile keeps that text: the search knows its misses by it.
        for (const size_t end = std::min(count, m_taken + 64); m_taken < end; ++m_taken) {
            const ListItem* card = m_cards.at(qsizetype(m_taken));
            if (!card->hasPlainNotesText())
                card->setPlainNotesText(m_notes[m_taken], m_texts[m_taken]);
        }
    }
    if (m_taken >= count)
        clear();
}
