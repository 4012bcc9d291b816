#include "PelorinsKit/archive/NodePlan.h"

#include "PelorinsKit/archive/NodePlanNodesByURI.h"
#include "Platform/core/objectgraph/ManagedObjectModel.h"

#include <QThread>

#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Large text read on several threads. This thread passes over the text once, following only its
// texts and brackets, to find where the top-level entries begin and end; stretches of entries go
// to other threads as they are found, each read into a plan of its own by the same scanner and
// reader as a text of its own ("[", the stretch, "]"), and checked. The plans then become the
// parts of one plan, their indexes counted on across the parts.
//
// A node named again by its URI is given again only within a stretch: the plan read whole would
// give again a node first named in an earlier stretch, and forget its body, so stretches that
// share a URI are not joined. The text is then read whole, as it is when anything stops a
// stretch, for the plan read whole to say why.
class NodePlan::Parts
{
public:
    Parts(const PositionedSource& source, qint64 textSize, const ManagedObjectModel& model)
        : m_source(source)
        , m_textSize(textSize)
        , m_model(model)
    {
    }

    ~Parts() { joinWorkers(); }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    std::optional<NodePlan> read()
    {
        const bool split = this->split();
        {
            const std::lock_guard lock(m_mutex);
            m_splitDone = true;
        }
        if (!split)
            fail();
        m_ready.notify_all();
        // This thread reads stretches too once it has found them all.
        work();
        joinWorkers();
        if (m_failed || m_stretches.empty() || sharesURIs())
            return std::nullopt;
        return joined();
    }

private:
    static constexpr qsizetype blockSize = 256 * 1024;
    // Entries are read together until their stretch is this long, so that many small entries do
    // not each cost a plan and a thread's turn.
    static constexpr qint64 stretchBytes = 2 * 1024 * 1024;

    // A stretch is handed on as soon as its first entry begins, and read while this thread
    // finds the rest of it: `scanned` tells how far the text has been split, `end` where the
    // stretch ends once that is known.
    struct Stretch
    {
        qint64 start = 0;
        std::atomic<qint64> scanned = 0;
        std::atomic<qint64> end = -1;
        std::optional<NodePlan> plan;
        NodesByURI firstNodes;
        // Why the check refused its plan; empty when it passed.
        QString refusal;
    };

    // Within an entry: how deep, whether in a text, and whether the byte after a backslash is
    // still to be passed over.
    struct Entry
    {
        int depth = 0;
        bool inText = false;
        bool escaped = false;
    };

    // Finds the entries, handing on stretches of them. False when the text is no array of
    // containers alone, or cannot be read.
    bool split()
    {
        enum class Expect { Array, EntryOrEnd, Entry, CommaOrEnd, Nothing };
        std::vector<char> buffer(static_cast<size_t>(blockSize));
        Expect expect = Expect::Array;
        Entry entry;
        qint64 offset = 0;
        // The stretch whose entries are being found.
        Stretch* open = nullptr;
        qint64 lastEnd = 0;
        for (;;) {
            const qsizetype read = m_source(offset, buffer.data(), blockSize);
            if (read < 0 || m_failed)
                return false;
            if (read == 0)
                break;
            const char* const block = buffer.data();
            qsizetype at = 0;
            while (at < read) {
                if (entry.depth > 0) {
                    at = pastEntry(block, read, at, entry);
                    if (entry.depth > 0)
                        break;
                    lastEnd = offset + at;
                    if (lastEnd - open->start >= stretchBytes) {
                        close(*open, lastEnd);
                        open = nullptr;
                    }
                    expect = Expect::CommaOrEnd;
                    continue;
                }
                const char c = block[at++];
                if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
                    continue;
                switch (expect) {
                case Expect::Array:
                    if (c != '[')
                        return false;
                    expect = Expect::EntryOrEnd;
                    break;
                case Expect::EntryOrEnd:
                case Expect::Entry:
                    if (c == '{' || c == '[') {
                        entry.depth = 1;
                        if (!open)
                            open = &handOn(offset + at - 1);
                    } else if (c == ']' && expect == Expect::EntryOrEnd) {
                        expect = Expect::Nothing;
                    } else {
                        return false;
                    }
                    break;
                case Expect::CommaOrEnd:
                    if (c == ',')
                        expect = Expect::Entry;
                    else if (c == ']')
                        expect = Expect::Nothing;
                    else
                        return false;
                    break;
                case Expect::Nothing:
                    return false;
                }
            }
            offset += read;
            if (open)
                scan(*open, offset);
        }
        if (expect != Expect::Nothing)
            return false;
        if (open)
            close(*open, lastEnd);
        return true;
    }

    // Past the bytes of an entry from `at` until its depth falls to 0: the position after its
    // last bracket, or `size` when it goes on in the next block. Texts are passed over sixteen
    // bytes at a time; what is no bracket outside them matters to the readers, not here.
    static qsizetype pastEntry(const char* block, qsizetype size, qsizetype at, Entry& entry)
    {
        if (entry.escaped) {
            entry.escaped = false;
            ++at;
        }
        while (at < size) {
            if (entry.inText) {
                at = textStop(block, size, at);
                if (at == size)
                    break;
                if (block[at] == '\\') {
                    if (at + 1 == size) {
                        entry.escaped = true;
                        return size;
                    }
                    at += 2;
                    continue;
                }
                entry.inText = false;
                ++at;
                continue;
            }
            switch (block[at++]) {
            case '"':
                entry.inText = true;
                break;
            case '{':
            case '[':
                ++entry.depth;
                break;
            case '}':
            case ']':
                if (--entry.depth == 0)
                    return at;
                break;
            default:
                break;
            }
        }
        return size;
    }

    // The first quote or backslash from `at` on; `size` when there is none.
    static qsizetype textStop(const char* block, qsizetype size, qsizetype at)
    {
        using Bytes = quint8 __attribute__((vector_size(16)));
        using Mask = qint8 __attribute__((vector_size(16)));
        constexpr Bytes quotes {'"', '"', '"', '"', '"', '"', '"', '"', '"', '"', '"', '"', '"', '"', '"', '"'};
        constexpr Bytes backslashes {
            '\\', '\\', '\\', '\\', '\\', '\\', '\\', '\\', '\\', '\\', '\\', '\\', '\\', '\\', '\\', '\\'};
        for (; size - at >= qsizetype(sizeof(Bytes)); at += qsizetype(sizeof(Bytes))) {
            Bytes bytes;
            std::memcpy(&bytes, block + at, sizeof bytes);
            const Mask stops = (bytes == quotes) | (bytes == backslashes);
            quint64 halves[2];
            std::memcpy(halves, &stops, sizeof halves);
            if (halves[0])
                return at + std::countr_zero(halves[0]) / 8;
            if (halves[1])
                return at + 8 + std::countr_zero(halves[1]) / 8;
        }
        while (at < size && block[at] != '"' && block[at] != '\\')
            ++at;
        return at;
    }

    // A new stretch from `start` on.
    Stretch& handOn(qint64 start)
    {
        Stretch* stretch = nullptr;
        {
            const std::lock_guard lock(m_mutex);
            stretch = &m_stretches.emplace_back();
            stretch->start = start;
            stretch->scanned = start;
        }
        if (m_workers.empty()) {
            const int count = std::clamp(QThread::idealThreadCount() - 1, 1, maximumWorkers);
            for (int i = 0; i < count; ++i)
                m_workers.emplace_back([this] { work(); });
        }
        m_ready.notify_one();
        return *stretch;
    }

    void scan(Stretch& stretch, qint64 scanned)
    {
        {
            const std::lock_guard lock(m_mutex);
            stretch.scanned = scanned;
        }
        m_progress.notify_all();
    }

    void close(Stretch& stretch, qint64 end)
    {
        {
            const std::lock_guard lock(m_mutex);
            stretch.end = end;
        }
        m_progress.notify_all();
    }

    // How far the stretch may be read from `next`: to its end once that is known, else as far as
    // it is split; waits while that is not past `next`. -1 when reading stopped.
    qint64 readableTo(const Stretch& stretch, qint64 next)
    {
        std::unique_lock lock(m_mutex);
        m_progress.wait(lock, [&] { return m_failed || stretch.end >= 0 || stretch.scanned > next; });
        if (m_failed)
            return -1;
        return stretch.end >= 0 ? stretch.end.load() : stretch.scanned.load();
    }

    static constexpr int maximumWorkers = 7;

    // Reads stretches until none is left and no more will come.
    void work()
    {
        for (;;) {
            Stretch* stretch = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return m_failed || m_taken < m_stretches.size() || m_splitDone; });
                if (m_failed || m_taken == m_stretches.size())
                    return;
                stretch = &m_stretches[m_taken++];
            }
            readStretch(*stretch);
        }
    }

    // The stretch's plan, read as the text "[", the stretch, "]", and checked.
    void readStretch(Stretch& stretch)
    {
        qint64 next = stretch.start;
        bool opened = false;
        bool closed = false;
        const Source source = [&](char* buffer, qsizetype size) -> qsizetype {
            qsizetype written = 0;
            if (!opened) {
                buffer[written++] = '[';
                opened = true;
            }
            const qint64 to = readableTo(stretch, next);
            if (to < 0)
                return -1;
            if (next < to) {
                const qsizetype read
                    = m_source(next, buffer + written, qsizetype(std::min<qint64>(size - written, to - next)));
                // A text that shrank since it was split is read whole again.
                if (read <= 0)
                    return -1;
                next += read;
                written += read;
            } else if (!closed && written < size) {
                buffer[written++] = ']';
                closed = true;
            }
            return written;
        };
        // The plan's arrays are sized for the stretch; one still being split may run to the end.
        const qint64 end = stretch.end;
        const qint64 size = std::max<qint64>(end >= 0 ? end - stretch.start : m_textSize - stretch.start, 0);
        stretch.plan = readWhole(source, qsizetype(size) + 2, m_model, &stretch.firstNodes);
        if (!stretch.plan) {
            fail();
            return;
        }
        stretch.plan->check(m_model, {}, &stretch.refusal);
    }

    // Stops every reading; the text is read whole instead.
    void fail()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_failed = true;
        }
        m_ready.notify_all();
        m_progress.notify_all();
    }

    void joinWorkers()
    {
        for (std::thread& worker : m_workers)
            worker.join();
        m_workers.clear();
    }

    // Whether a node first read whole in one stretch is named in a later one.
    bool sharesURIs() const
    {
        for (auto later = m_stretches.cbegin(); later != m_stretches.cend(); ++later) {
            const NodePlan& plan = *later->plan;
            bool shared = false;
            later->firstNodes.visit([&](qsizetype node, size_t hash) {
                const QByteArrayView uri = plan.utf8(plan.node(node).uri);
                for (auto earlier = m_stretches.cbegin(); earlier != later && !shared; ++earlier)
                    shared = earlier->firstNodes.holds(*earlier->plan, uri, hash);
            });
            if (shared)
                return true;
        }
        return false;
    }

    // The stretches' plans as the parts of one.
    std::optional<NodePlan> joined()
    {
        NodePlan plan;
        plan.m_parts.clear();
        plan.m_parts.reserve(m_stretches.size());
        for (Stretch& stretch : m_stretches) {
            Part& part = stretch.plan->m_parts.front();
            if (!plan.m_parts.empty()) {
                const Part& last = plan.m_parts.back();
                part.nodeBase = last.nodeBase + qsizetype(last.nodes.size());
                part.itemBase = last.itemBase + qsizetype(last.items.size());
                part.memberBase = last.memberBase + qsizetype(last.members.size());
                part.notesBase = last.notesBase + qsizetype(last.notes.size());
                part.runBase = last.runBase + qsizetype(last.runs.size());
                part.textBase = last.textBase + qsizetype(last.texts.size());
                part.otherValueBase = last.otherValueBase + qsizetype(last.otherValues.size());
                part.runDictionaryBase = last.runDictionaryBase + qsizetype(last.runDictionaries.size());
                part.refusalBase = last.refusalBase + qsizetype(last.refusals.size());
            }
            rebase(part);
            for (const qsizetype entry : stretch.plan->m_entries)
                plan.m_entries.push_back(entry == notANode ? notANode : entry + part.nodeBase);
            if (plan.m_checkRefusal.isEmpty())
                plan.m_checkRefusal = stretch.refusal;
            plan.m_parts.push_back(std::move(part));
        }
        plan.m_checkedWith = &m_model;
        return plan;
    }

    // Counts the part's indexes from its bases on.
    static void rebase(Part& part)
    {
        for (Node& node : part.nodes) {
            node.uri.offset += part.textBase;
            node.firstItem += part.itemBase;
            if (node.uriNode >= 0)
                node.uriNode += qint32(part.nodeBase);
        }
        for (Item& item : part.items) {
            switch (item.kind) {
            case Item::Kind::Value:
                if (item.attribute->type == AttributeDescription::Type::String)
                    item.first += part.textBase;
                else if (item.attribute->type == AttributeDescription::Type::StringList)
                    item.first += part.otherValueBase;
                break;
            case Item::Kind::Notes:
                item.first += part.notesBase;
                break;
            case Item::Kind::Members:
                item.first += part.memberBase;
                break;
            case Item::Kind::Member:
                item.first += part.nodeBase;
                break;
            case Item::Kind::Refusal:
                item.first += part.refusalBase;
                break;
            case Item::Kind::Skipped:
                break;
            }
        }
        for (qsizetype& member : part.members)
            if (member != notANode)
                member += part.nodeBase;
        for (Notes& notes : part.notes) {
            notes.text.offset += part.textBase;
            notes.firstRun += part.runBase;
        }
        for (Run& run : part.runs)
            run.dictionary += part.runDictionaryBase;
    }

    const PositionedSource& m_source;
    // About how long the text is.
    qint64 m_textSize;
    const ManagedObjectModel& m_model;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    // A stretch to read, or the end of splitting.
    std::condition_variable m_ready;
    // A stretch split further.
    std::condition_variable m_progress;
    // Stretches are only added, so that each stays where it is while it is read.
    std::deque<Stretch> m_stretches;
    size_t m_taken = 0;
    bool m_splitDone = false;
    std::atomic<bool> m_failed = false;
};

std::optional<NodePlan> NodePlan::fromPositionedSource(
    const PositionedSource& source, qint64 textSize, const ManagedObjectModel& model)
{
    if (textSize < readInPartsFrom)
        return std::nullopt;
    return Parts(source, textSize, model).read();
}
