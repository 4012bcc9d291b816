#include "PelorinsKit/notes/RichTextCodec.h"

#include "PelorinsKit/notes/Adler32.h"
#include "PelorinsKit/notes/RichTextCodecValues.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using RichTextCodecValues::maximumDepth;
using RichTextCodecValues::maximumInflation;

namespace {

// What every stored document starts with, as the encoder writes it: the self-describe tag, a map
// of two, "version": 1, and the key of the compressed content, whose byte string ends the document.
constexpr char usualDocumentStart[] = "\xD9\xD9\xF7\xA2\x67version\x01\x67"
                                      "content";

// Items of the stored content read straight from its bytes: each starts with a head giving its
// major type and a number (a length, a count or a value). Only definite lengths are read; anything
// else is left to readStored().
class ContentBytes
{
public:
    explicit ContentBytes(QByteArrayView data)
        : m_data(data)
    {
    }

    qsizetype offset() const { return m_offset; }
    bool atEnd() const { return m_offset == m_data.size(); }

    // The number of the head of the given major type at the current offset, which then follows it.
    std::optional<quint64> head(int major)
    {
        if (m_offset >= m_data.size() || uchar(m_data[m_offset]) >> 5 != major)
            return std::nullopt;
        return number();
    }

    // `count` runs of notes as pairs of unsigned integers, a length and a set, each checked to
    // have a length within the text of `textSize` left and one of `sets`: into `runs` those that
    // start before `wanted` (`runs` has room for them), and the text they all cover. Notes of many
    // styled words have hundreds of thousands of them, their usual lengths and sets below 24
    // taking a byte each: such pairs are read at once.
    std::optional<qsizetype> runs(
        quint64 count, RichTextCodec::StoredRun* runs, qsizetype textSize, quint64 sets, qsizetype wanted)
    {
        const auto* bytes = reinterpret_cast<const uchar*>(m_data.data());
        const qsizetype size = m_data.size();
        qsizetype position = 0;
#if defined(__SSE2__)
        // Runs past those kept are only checked, eight usual pairs at once: each number below
        // 24, each length above 0 and each set one of `sets`, the lengths summed.
        const __m128i zero = _mm_setzero_si128();
        const __m128i largest = _mm_set1_epi8(char(23));
        const __m128i largestSet = _mm_set1_epi8(char(std::clamp<quint64>(sets, 1, 24) - 1));
        const __m128i lengths = _mm_set1_epi16(0x00FF);
#endif
        for (quint64 i = 0; i < count; ++i) {
#if defined(__SSE2__)
            if (position >= wanted && sets > 0 && count - i >= 8 && size - m_offset >= 16
                && textSize - position >= 8 * 23) {
                const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + m_offset));
                const int usual = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(pairs, largest), largest));
                const int empty = _mm_movemask_epi8(_mm_cmpeq_epi8(pairs, zero));
                const int known = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(pairs, largestSet), largestSet));
                // Lengths are the even bytes, sets the odd ones.
                if (usual == 0xFFFF && (empty & 0x5555) == 0 && (known & 0xAAAA) == 0xAAAA) {
                    const __m128i sums = _mm_sad_epu8(_mm_and_si128(pairs, lengths), zero);
                    position += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
                    m_offset += 16;
                    i += 7;
                    continue;
                }
            }
#endif
            quint64 length = 0;
            quint64 set = 0;
            if (m_offset + 2 <= size && bytes[m_offset] < 24 && bytes[m_offset + 1] < 24) {
                length = bytes[m_offset];
                set = bytes[m_offset + 1];
                m_offset += 2;
            } else {
                const std::optional<quint64> head = this->head(0);
                const std::optional<quint64> next = head ? this->head(0) : std::nullopt;
                if (!next)
                    return std::nullopt;
                length = *head;
                set = *next;
            }
            if (length == 0 || length > quint64(textSize - position) || set >= sets)
                return std::nullopt;
            if (position < wanted)
                runs[i] = RichTextCodec::StoredRun {qsizetype(length), qsizetype(set)};
            position += qsizetype(length);
        }
        return position;
    }

    // The bytes of a definite string of the given major type.
    std::optional<QByteArrayView> string(int major)
    {
        const std::optional<quint64> length = head(major);
        if (!length || *length > quint64(m_data.size() - m_offset))
            return std::nullopt;
        const QByteArrayView bytes = m_data.sliced(m_offset, qsizetype(*length));
        m_offset += qsizetype(*length);
        return bytes;
    }

    void skipBytes(qsizetype count)
    {
        m_offset += count;
    }

    bool key(QByteArrayView expected)
    {
        const std::optional<QByteArrayView> text = string(3);
        return text && *text == expected;
    }

    // Passes over one whole item, nested ones included.
    bool skip(int depth = 0)
    {
        if (m_offset >= m_data.size() || depth > maximumDepth)
            return false;
        const int major = uchar(m_data[m_offset]) >> 5;
        const std::optional<quint64> value = number();
        if (!value)
            return false;
        switch (major) {
        case 2:
        case 3:
            if (*value > quint64(m_data.size() - m_offset))
                return false;
            m_offset += qsizetype(*value);
            return true;
        case 4:
        case 5: {
            // Every item takes a byte at least, which bounds a count before it is trusted.
            if (*value > quint64(m_data.size() - m_offset))
                return false;
            const quint64 items = *value * (major == 5 ? 2 : 1);
            for (quint64 i = 0; i < items; ++i) {
                if (!skip(depth + 1))
                    return false;
            }
            return true;
        }
        case 6:
            return skip(depth + 1);
        default:
            return true;
        }
    }

private:
    std::optional<quint64> number()
    {
        const uchar info = uchar(m_data[m_offset]) & 0x1F;
        if (info < 24) {
            ++m_offset;
            return info;
        }
        if (info > 27)
            return std::nullopt;
        const qsizetype size = qsizetype(1) << (info - 24);
        if (m_data.size() - m_offset < 1 + size)
            return std::nullopt;
        quint64 value = 0;
        for (qsizetype i = 1; i <= size; ++i)
            value = value << 8 | uchar(m_data[m_offset + i]);
        m_offset += 1 + size;
        return value;
    }

    QByteArrayView m_data;
    qsizetype m_offset = 0;
};

} // namespace

RichTextCodec::StoredReader::StoredReader()
    : m_stream(std::make_unique<z_stream_s>())
{
    if (inflateInit(m_stream.get()) != Z_OK)
        m_stream.reset();
}

RichTextCodec::StoredReader::~StoredReader()
{
    if (m_stream)
        inflateEnd(m_stream.get());
}

const RichTextCodec::StoredReader::Parts* RichTextCodec::StoredReader::read(const QByteArray& data, QString* reason)
{
    if (readUsual(data, std::numeric_limits<qsizetype>::max()))
        return &m_parts;
    std::optional<StoredNotes> stored = readStored(data, reason);
    if (!stored)
        return nullptr;
    m_unusualSets.clear();
    QList<qsizetype> ends;
    for (const QCborValue& set : std::as_const(stored->attributeSets)) {
        m_unusualSets.append(set.toCbor());
        ends.append(m_unusualSets.size());
    }
    m_parts.attributeSets.clear();
    qsizetype start = 0;
    for (qsizetype end : std::as_const(ends)) {
        m_parts.attributeSets.append(QByteArrayView(m_unusualSets).sliced(start, end - start));
        start = end;
    }
    m_parts.text = std::move(stored->text);
    m_parts.runs = std::move(stored->runs);
    return &m_parts;
}

namespace {

// The content's size from the size header of its compressed bytes, as uncompressed() reads it;
// none where that refuses it.
std::optional<qsizetype> contentSize(QByteArrayView compressed)
{
    if (compressed.size() <= 4)
        return std::nullopt;
    const auto* header = reinterpret_cast<const uchar*>(compressed.data());
    const quint32 size = quint32(header[0]) << 24 | quint32(header[1]) << 16 | quint32(header[2]) << 8 | header[3];
    if (size == 0 || qint64(size) > qint64(compressed.size() - 4) * maximumInflation)
        return std::nullopt;
    return qsizetype(size);
}

// The compressed content of a document as the encoder writes it; none for any other.
std::optional<QByteArrayView> usualCompressedContent(const QByteArray& data)
{
    constexpr qsizetype startSize = sizeof(usualDocumentStart) - 1;
    if (!data.startsWith(QByteArrayView(usualDocumentStart, startSize)))
        return std::nullopt;
    ContentBytes document(QByteArrayView(data).sliced(startSize));
    const std::optional<QByteArrayView> compressed = document.string(2);
    if (!compressed || !document.atEnd())
        return std::nullopt;
    return compressed;
}

// The stream ends with the input, and with the checksum of the content.
bool endsWithChecksumOf(QByteArrayView compressed, const QByteArray& content)
{
    // Taken faster than zlib takes it.
    return qFromBigEndian<quint32>(compressed.data() + compressed.size() - 4) == adler32Of(content);
}

// Keeps only the runs over the first `end` characters, the last one cut there.
void keepRunsOver(QList<RichTextCodec::StoredRun>& runs, qsizetype end)
{
    qsizetype position = 0;
    qsizetype kept = 0;
    for (; kept < runs.size() && position < end; ++kept)
        position += runs.at(kept).length;
    if (kept > 0)
        runs[kept - 1].length -= position - end;
    runs.resize(kept);
}

// The text of the content at the offset, its first `wanted` characters of it taken into `text`:
// the length of the whole text, which may reach past what is `available` of a content of
// `contentSize` bytes. What follows it is passed over only when the content is all there.
std::optional<qsizetype> readText(
    ContentBytes& content, QByteArrayView available, qsizetype contentSize, qsizetype wanted, QString& text)
{
    const std::optional<quint64> bytes = content.head(2);
    if (!bytes || *bytes % 2 != 0 || *bytes > quint64(contentSize - content.offset()))
        return std::nullopt;
    const auto size = qsizetype(*bytes / 2);
    const qsizetype taken = std::min(size, wanted);
    if (content.offset() + taken * 2 > available.size())
        return std::nullopt;
    text.resize(taken);
    qFromLittleEndian<quint16>(available.data() + content.offset(), taken, text.data());
    if (available.size() == contentSize)
        content.skipBytes(qsizetype(*bytes));
    return size;
}

// The attribute sets and the runs of the content at the offset, each run checked against a text
// of `textSize` characters: the runs over the first `wanted` characters are kept. What the runs
// cover, and in `leastNeeded` how far into the content the runs and the text wanted reach at
// least, each of their numbers a byte.
std::optional<qsizetype> readSetsAndRuns(ContentBytes& content, QByteArrayView wholeContent, qsizetype textSize,
    qsizetype wanted, RichTextCodec::StoredReader::Parts& parts, qsizetype& leastNeeded)
{
    if (!content.key("attributes"))
        return std::nullopt;
    const std::optional<quint64> sets = content.head(4);
    if (!sets || *sets > quint64(wholeContent.size()))
        return std::nullopt;
    parts.attributeSets.clear();
    for (quint64 i = 0; i < *sets; ++i) {
        const qsizetype start = content.offset();
        if (!content.skip())
            return std::nullopt;
        parts.attributeSets.append(wholeContent.sliced(start, content.offset() - start));
    }

    if (!content.key("runs"))
        return std::nullopt;
    const std::optional<quint64> numbers = content.head(4);
    if (!numbers || *numbers % 2 != 0 || *numbers > quint64(wholeContent.size()))
        return std::nullopt;
    leastNeeded = content.offset() + qsizetype(*numbers) + 16 + 2 * std::min(wanted, wholeContent.size());
    // Written in place: notes of many styled words have hundreds of thousands of runs. Each run
    // holds a character at least, so the text wanted takes no more runs than characters.
    parts.runs.clear();
    parts.runs.resize(std::min(qsizetype(*numbers / 2), wanted));
    const std::optional<qsizetype> covered
        = content.runs(*numbers / 2, parts.runs.data(), textSize, quint64(parts.attributeSets.size()), wanted);
    if (covered)
        keepRunsOver(parts.runs, std::min(wanted, *covered));
    return covered;
}

} // namespace

const RichTextCodec::StoredReader::Parts* RichTextCodec::StoredReader::readStart(
    const QByteArray& data, qsizetype wanted, qsizetype* length, QString* reason, bool checkRest)
{
    if (readUsual(data, wanted, checkRest)) {
        *length = m_wholeLength;
        return &m_parts;
    }
    m_wholeChecked = true;
    if (!read(data, reason))
        return nullptr;
    *length = m_parts.text.size();
    m_parts.text.truncate(wanted);
    keepRunsOver(m_parts.runs, m_parts.text.size());
    return &m_parts;
}

std::pair<qsizetype, qsizetype> RichTextCodec::StoredReader::inflated() const
{
    return {m_stream ? qsizetype(m_stream->total_out) : 0, m_content.size()};
}

bool RichTextCodec::StoredReader::startInflating(QByteArrayView compressed)
{
    const std::optional<qsizetype> size = contentSize(compressed);
    if (!m_stream || !size)
        return false;
    m_content.resize(*size);
    z_stream& stream = *m_stream;
    // The checksum is compared once the whole content is out (endsWithChecksumOf).
    if (inflateReset(&stream) != Z_OK || inflateValidate(&stream, 0) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(compressed.data() + 4));
    stream.avail_in = uInt(compressed.size() - 4);
    stream.next_out = reinterpret_cast<Bytef*>(m_content.data());
    stream.avail_out = 0;
    return true;
}

bool RichTextCodec::StoredReader::inflateTo(qsizetype end)
{
    z_stream& stream = *m_stream;
    const auto out = qsizetype(stream.total_out);
    if (out >= end)
        return true;
    stream.next_out = reinterpret_cast<Bytef*>(m_content.data() + out);
    stream.avail_out = uInt(end - out);
    const int result = inflate(&stream, end == m_content.size() ? Z_FINISH : Z_NO_FLUSH);
    if (end < m_content.size())
        return result == Z_OK && qsizetype(stream.total_out) == end;
    return result == Z_STREAM_END && qsizetype(stream.total_out) == end && stream.avail_in == 0;
}

bool RichTextCodec::StoredReader::readContent(QByteArrayView available, qsizetype wanted)
{
    const bool whole = available.size() == m_content.size();
    ContentBytes content(available);
    const std::optional<quint64> entries = content.head(5);
    if (!entries || *entries != 3)
        return false;
    // {"string": UTF-16 bytes, "attributes": [sets], "runs": [length, set, ...]} as stores written
    // before were, or the text last, as the encoder writes it now.
    ContentBytes textFirst = content;
    if (textFirst.key("string")) {
        content = textFirst;
        const std::optional<qsizetype> size = readText(content, available, m_content.size(), wanted, m_parts.text);
        m_wholeLength = size.value_or(0);
        return size && readSetsAndRuns(content, m_content, *size, wanted, m_parts, m_leastNeeded) == *size
            && content.atEnd();
    }
    const std::optional<qsizetype> covered = readSetsAndRuns(
        content, m_content, std::numeric_limits<qsizetype>::max() / 2, wanted, m_parts, m_leastNeeded);
    if (!covered || !content.key("string"))
        return false;
    const std::optional<qsizetype> size = readText(content, available, m_content.size(), wanted, m_parts.text);
    m_wholeLength = size.value_or(0);
    return size == covered && (!whole || content.atEnd());
}

bool RichTextCodec::StoredReader::readUsual(const QByteArray& data, qsizetype wanted, bool checkRest)
{
    m_wholeChecked = true;
    const std::optional<QByteArrayView> compressed = usualCompressedContent(data);
    if (!compressed || !startInflating(*compressed))
        return false;
    const qsizetype size = m_content.size();
    // The text taken and a little more, at first: a content written with its text first, as stores
    // written before hold it, is inflated whole; one with the text last is as far as its runs and
    // the text taken reach.
    qsizetype end = wanted >= size / 2 ? size : std::min(size, 4096 + 2 * wanted);
    m_leastNeeded = 0;
    for (;;) {
        if (!inflateTo(end))
            return false;
        const bool whole = end == size;
        if (whole && !endsWithChecksumOf(*compressed, m_content))
            return false;
        const QByteArrayView available(m_content.constData(), end);
        ContentBytes start(available);
        if (!whole && start.head(5) && start.key("string")) {
            end = size;
            continue;
        }
        // The rest is inflated and its checksum compared, though none of it is built: notes damaged
        // past their first lines read as no notes, as decode() reads them, and a card shows only
        // what it opens with. A reader that vouches for the rest later leaves it.
        if (readContent(available, wanted)) {
            if (whole)
                return true;
            m_wholeChecked = checkRest;
            return !checkRest || (inflateTo(size) && endsWithChecksumOf(*compressed, m_content));
        }
        if (whole)
            return false;
        end = std::min(size, std::max(end * 2, m_leastNeeded));
    }
}
