/*
 * Reads a store's rows on a worker thread with a read connection of its own, and hands them to the
 * context on the context's thread in time-boxed slices. readAll, readRelated and count queue jobs
 * under m_mutex and call start, which starts the thread on first use. run takes jobs through
 * nextJob and reads them, and post queues each Result and schedules slice on the object's thread.
 * slice takes results in for at most sliceNanoseconds, then schedules itself again while results
 * remain, so the event loop runs between slices. finishReadingAll instead takes results in on the
 * calling thread until one table is read, with that table's batches put ahead of other jobs;
 * m_changed wakes both the worker (new jobs, stopping) and finishReadingAll (new results).
 */
#include "Platform/core/objectgraph/BackgroundLoad.h"

#include "Platform/core/ConsoleLog.h"
#include "Platform/core/FreedMemory.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <sqlite3.h>

namespace {

// Rows of a whole table per batch, and objects per batch of the rows pointing at them: a batch
// is taken in at once, so it must cost well under a slice.
constexpr int rowsPerBatch = 512;
// Splitting a link's destinations this way caps the size of each Related query: 600 destinations
// make three jobs, of 256, 256 and 88.
constexpr size_t destinationsPerBatch = 256;
// How long one slice of the context's thread may take in batches before its events come again.
constexpr qint64 sliceNanoseconds = 8'000'000;

// The largest primary key SQLite has given out for the root's table, read from sqlite_sequence and
// used as the total that progress counts lastKey against. It is 0 when the table has no sequence
// row or any step fails; sqlite3_finalize accepts the null statement left by a failed prepare.
qint64 largestKey(sqlite3* db, const EntityDescription* root)
{
    sqlite3_stmt* select = nullptr;
    qint64 key = 0;
    const QByteArray name = root->name().toUtf8();
    if (sqlite3_prepare_v2(db, "SELECT seq FROM sqlite_sequence WHERE name=?", -1, &select, nullptr) == SQLITE_OK
        && sqlite3_bind_text(select, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) == SQLITE_OK
        && sqlite3_step(select) == SQLITE_ROW)
        key = sqlite3_column_int64(select, 0);
    sqlite3_finalize(select);
    return key;
}

} // namespace

BackgroundLoad::BackgroundLoad(ManagedObjectContext& context, PersistentStoreCoordinator& coordinator)
    : m_context(context)
    , m_coordinator(coordinator)
{
}

// Stopping is set under the mutex so that nextJob's wait sees it. The worker ends after the job it
// is on, and join waits for that, so the thread does not outlive the members it uses.
BackgroundLoad::~BackgroundLoad()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundLoad::readAll(const EntityDescription* root)
{
    {
        std::lock_guard lock(m_mutex);
        // A table already being read is not queued twice. Its entry goes only once its last batch
        // is read, or when the thread cannot start.
        if (m_readingAll.contains(root))
            return;
        m_readingAll.append(root);
        RowQuery query;
        query.entity = root;
        // One All job stands for the whole table: the limit makes each turn read one batch, and
        // readAllOf moves its afterKey forward.
        query.limit = rowsPerBatch;
        m_jobs.push_back(Job {Job::Kind::All, std::move(query), {}, {}});
    }
    start();
}

void BackgroundLoad::readRelated(RowQuery query)
{
    {
        std::lock_guard lock(m_mutex);
        for (const RowQuery::Link& link : query.pointingAt) {
            // Each link becomes its own jobs, one per run of at most destinationsPerBatch
            // destinations, so that one job's results can be taken in well within a slice.
            for (size_t from = 0; from < link.destinations.size(); from += destinationsPerBatch) {
                RowQuery part;
                part.entity = query.entity;
                const auto begin = link.destinations.cbegin() + qsizetype(from);
                part.pointingAt.push_back({link.relationship,
                    std::vector<qint64>(begin, begin + qsizetype(std::min(destinationsPerBatch, link.destinations.size() - from)))});
                m_jobs.push_back(Job {Job::Kind::Related, std::move(part), {}, {}});
            }
        }
    }
    start();
}

void BackgroundLoad::count(CountRequest request, CountDone done)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(Job {Job::Kind::Count, {}, std::move(request), std::move(done)});
    }
    start();
}

bool BackgroundLoad::isReadingAll(const EntityDescription* root) const
{
    std::lock_guard lock(m_mutex);
    return m_readingAll.contains(root);
}

void BackgroundLoad::start()
{
    // Once the thread runs, a new job only needs a wake-up; the connection is opened for the first
    // job only.
    if (m_thread.joinable()) {
        m_changed.notify_all();
        return;
    }
    QString error;
    std::shared_ptr<sqlite3> connection = m_coordinator.openReadConnection(&error);
    if (!connection) {
        // Nothing is read ahead then: every row is read when it is needed.
        ConsoleLog::write(QStringLiteral("cannot read the store in the background: ") + error);
        std::lock_guard lock(m_mutex);
        // Clearing m_readingAll also lets a waiting finishReadingAll stop waiting and read the
        // rest itself.
        m_readingAll.clear();
        m_jobs.clear();
        return;
    }
    // The thread holds the shared connection for its whole life, and every job reads through it.
    m_thread = std::thread([this, connection] { run(connection); });
}

void BackgroundLoad::run(std::shared_ptr<sqlite3> connection)
{
    Job job;
    while (nextJob(job)) {
        Result result;
        result.kind = job.kind;
        // All and ReturnFreed post for themselves or not at all, hence continue; the other two
        // post the result filled here.
        switch (job.kind) {
        case Job::Kind::All:
            readAllOf(connection.get(), job);
            continue;
        case Job::Kind::ReturnFreed:
            FreedMemory::returnFreed();
            continue;
        case Job::Kind::Related:
            result.query = job.query;
            // A failed read keeps the error but no rows, and takeIn then takes nothing in.
            if (!m_coordinator.readRows(connection.get(), job.query, result.rows, &result.error))
                result.rows = {};
            break;
        case Job::Kind::Count:
            result.done = std::move(job.done);
            result.count = job.count;
            // A failed count still posts, with no counts, so its callback is still called.
            if (!m_coordinator.countRows(connection.get(), job.count, result.counts, &result.error))
                result.counts.clear();
            break;
        }
        post(std::move(result));
    }
}

bool BackgroundLoad::nextJob(Job& job)
{
    std::unique_lock lock(m_mutex);
    // The lock is released while waiting; stopping wins over any queued jobs.
    m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
    if (m_stopping)
        return false;
    // A whole table a barrier waits for, else the first other job, else the first table.
    auto next = std::find_if(m_jobs.begin(), m_jobs.end(),
        [this](const Job& j) { return j.kind == Job::Kind::All && j.query.entity == m_urgent; });
    if (next == m_jobs.end())
        next = std::find_if(m_jobs.begin(), m_jobs.end(), [](const Job& j) { return j.kind != Job::Kind::All; });
    if (next == m_jobs.end())
        next = m_jobs.begin();
    // A whole table stays queued until its last rows are read, one batch per turn.
    job = *next;
    if (next->kind != Job::Kind::All)
        m_jobs.erase(next);
    return true;
}

void BackgroundLoad::readAllOf(sqlite3* db, const Job& job)
{
    Result result;
    result.kind = Job::Kind::All;
    result.query = job.query;
    // The total is read again with each batch, so it follows keys given out while the table is
    // being read.
    result.total = largestKey(db, job.query.entity);
    const bool read = m_coordinator.readRows(db, job.query, result.rows, &result.error);
    // Example with limit 512: 512 rows leave the table open and move afterKey to the 512th row's
    // key, while 300 rows, no rows or a failed read end it. An empty batch keeps lastKey at
    // afterKey, so m_takenUpTo never goes back.
    result.lastKey = result.rows.rows.empty() ? job.query.afterKey : result.rows.rows.back().primaryKey;
    result.last = !read || int(result.rows.rows.size()) < job.query.limit;
    {
        std::lock_guard lock(m_mutex);
        // The queued job is found again by entity, because the queue may have changed while the
        // lock was not held.
        const auto queued = std::find_if(m_jobs.begin(), m_jobs.end(),
            [&](const Job& j) { return j.kind == Job::Kind::All && j.query.entity == job.query.entity; });
        if (queued != m_jobs.end()) {
            if (result.last)
                m_jobs.erase(queued);
            else
                queued->query.afterKey = result.lastKey;
        }
        if (result.last)
            m_readingAll.removeOne(job.query.entity);
    }
    post(std::move(result));
}

void BackgroundLoad::post(Result result)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_results.push_back(std::move(result));
        // Only the first result since the last slice began schedules a slice; later ones are taken
        // in by that same slice.
        wake = !std::exchange(m_sliceScheduled, true);
    }
    // This also wakes finishReadingAll, which waits on the same condition for results.
    m_changed.notify_all();
    if (wake)
        QMetaObject::invokeMethod(this, [this] { slice(); }, Qt::QueuedConnection);
}

void BackgroundLoad::scheduleSlice()
{
    {
        std::lock_guard lock(m_mutex);
        // Nothing is scheduled when no results wait or a slice is already due.
        if (m_results.empty() || std::exchange(m_sliceScheduled, true))
            return;
    }
    // A zero timer, rather than looping on, lets the thread's pending events run before the next
    // slice.
    QTimer::singleShot(0, this, [this] { slice(); });
}

void BackgroundLoad::slice()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is cleared first, so a result posted during this slice schedules a new one.
        m_sliceScheduled = false;
    }
    QElapsedTimer timer;
    timer.start();
    // The clock is checked only between results, so each slice takes in at least one result
    // however long it takes.
    while (timer.nsecsElapsed() < sliceNanoseconds) {
        Result result;
        {
            std::lock_guard lock(m_mutex);
            if (m_results.empty())
                break;
            result = std::move(m_results.front());
            m_results.pop_front();
            // Records that something was taken in since memory was last handed back.
            m_tookInSinceReturning = true;
        }
        takeIn(result);
    }
    returnFreedWhenIdle();
    scheduleSlice();
}

void BackgroundLoad::returnFreedWhenIdle()
{
    {
        std::lock_guard lock(m_mutex);
        // Memory is handed back only when no result or job waits, the thread runs, and something
        // was taken in since the last time. An idle loader therefore queues ReturnFreed once, not
        // on every slice.
        if (!m_results.empty() || !m_jobs.empty() || !m_thread.joinable() || !m_tookInSinceReturning)
            return;
        m_tookInSinceReturning = false;
        m_jobs.push_back(Job {Job::Kind::ReturnFreed, {}, {}, {}});
    }
    m_changed.notify_all();
}

void BackgroundLoad::takeIn(Result& result)
{
    if (!result.error.isEmpty())
        ConsoleLog::write(QStringLiteral("cannot read the store in the background: ") + result.error);
    switch (result.kind) {
    case Job::Kind::All:
        // Whole-table rows go in with an empty RowQuery, unlike Related rows, which go in with the
        // query they answer. m_takenUpTo keeps how far the table got, so finishReadingAll can go
        // on from there.
        m_context.takeIn(result.rows, RowQuery {});
        m_takenUpTo.insert(result.query.entity, result.lastKey);
        // A table whose reading stopped on an error is not finished, so it stays unread.
        if (result.last && result.error.isEmpty())
            m_context.finishTable(result.query.entity);
        break;
    case Job::Kind::Related:
        // What could not be read stays pending, to be read when it is used.
        if (result.error.isEmpty())
            m_context.takeIn(result.rows, result.query);
        break;
    case Job::Kind::Count:
        if (result.done) {
            // A count without a callback changes nothing. With one, the context takes the counts
            // before the callback sees them.
            m_context.resolveCounted(result.count, result.counts);
            result.done(result.counts);
        }
        break;
    case Job::Kind::ReturnFreed:
        // Handing memory back tells nothing: it makes no result.
        break;
    }
}

bool BackgroundLoad::finishReadingAll(
    const EntityDescription* root, const ManagedObjectContext::Progress& progress, QString* error)
{
    {
        std::lock_guard lock(m_mutex);
        // Putting root first makes nextJob pick root's batches over every other job.
        m_urgent = root;
    }
    m_changed.notify_all();
    while (m_context.isUnread(root)) {
        std::deque<Result> results;
        {
            std::unique_lock lock(m_mutex);
            // Wakes on any result of any job, or once root is no longer being read, after its last
            // batch or a failed start.
            m_changed.wait(lock, [&] { return !m_results.empty() || !m_readingAll.contains(root); });
            // All waiting results are taken at once, so a later slice finds none of them.
            results.swap(m_results);
        }
        // No results and root no longer queued means the thread is done with the table or never
        // ran.
        if (results.empty())
            break;
        if (!results.empty()) {
            std::lock_guard lock(m_mutex);
            m_tookInSinceReturning = true;
        }
        for (Result& result : results) {
            takeIn(result);
            // Progress reports only root's batches, as the last key read against the table's
            // largest key.
            if (result.kind == Job::Kind::All && result.query.entity == root && progress)
                progress(result.lastKey, result.total);
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_urgent = nullptr;
    }
    // The thread gave up on the table, or never started: the rest is read here.
    if (m_context.isUnread(root))
        return m_context.readRemainingRows(root, m_takenUpTo.value(root), progress, error);
    returnFreedWhenIdle();
    return true;
}
