#pragma once

#include "PelorinsKit/notes/AttributedString.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborValue>
#include <QHash>
#include <QList>
#include <QVariantMap>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <utility>

struct z_stream_s;

// The stored form of rich text: a versioned CBOR document holding, compressed, the text, its
// distinct attribute sets and its runs. Fonts, colours, paragraph styles, attachments and link
// dictionaries (with their URLs, dates, colours and bookmark bytes) keep their types through a
// round trip.
//
// Reading never trusts the bytes: anything that is not a well-formed document of a known
// version reads as absent notes, with a console line saying why.
class RichTextCodec
{
public:
    static constexpr int currentVersion = 1;

    // A run of stored notes: a length and an index into the notes' attribute sets.
    struct StoredRun
    {
        qsizetype length = 0;
        qsizetype set = 0;
    };

    // Attributes whose values have no stored form are left out, each with a console line.
    static QByteArray encode(const AttributedString& text);
    // One attribute set as encode() stores it; nothing when a value has no stored form.
    static std::optional<QByteArray> encodeAttributeSet(const QVariantMap& attributes);

    // Encodes many notes in a row, as encode() does, with one compressor kept for all of them:
    // setting one up and freeing it costs more than compressing a card's notes. One per thread.
    class Encoder
    {
    public:
        Encoder();
        ~Encoder();
        Encoder(const Encoder&) = delete;
        Encoder& operator=(const Encoder&) = delete;

        QByteArray encode(const AttributedString& text);
        // Notes given by the parts they are stored as (see readStored): the text, its distinct
        // attribute sets each as encodeAttributeSet gives it, and runs covering the text. The
        // same bytes as encode() of the notes they describe.
        QByteArray encode(
            const QString& text, std::span<const QByteArray* const> attributeSets, std::span<const StoredRun> runs);

    private:
        // What qCompress gives: the size, big-endian, then the zlib stream, in m_compressed.
        void compress(const QByteArray& data);

        // None when zlib could not set one up; qCompress then does the work.
        std::unique_ptr<z_stream_s> m_stream;
        // Whether the stream has compressed since deflateInit, and so needs a reset first.
        bool m_streamUsed = false;
        // Kept from note to note, so that each note costs one new block: its stored bytes.
        QByteArray m_content;
        QByteArray m_compressed;
    };
    static std::optional<AttributedString> decode(const QByteArray& data);

    // Stored notes read as decode() reads them, for a reader that builds only some of their text
    // (a card shows the first lines of long notes): the first `wanted` characters of the text,
    // every attribute set decoded and the runs over that text. Nothing, with decode()'s console
    // line, where decode() gives nothing; of notes stored as the encoder writes them only the text
    // wanted is built (StoredReader::readStart), the rest checked only, or, unless `checkRest`,
    // not even inflated: then `checked` says whether the whole was vouched for all the same, and
    // checkWhole() vouches for the rest later.
    struct DecodedParts
    {
        QString text;
        QList<QVariantMap> attributeSets;
        QList<StoredRun> runs;
        // The length of the whole text.
        qsizetype length = 0;
        // Whether decode() reads the whole record too; false only for a part read unchecked.
        bool checked = true;

        // What decode() gives, cut to `range` and to the text read.
        AttributedString notes(TextRange range) const;
    };
    static std::optional<DecodedParts> decodeParts(
        const QByteArray& data, qsizetype wanted = std::numeric_limits<qsizetype>::max(), bool checkRest = true);
    // Whether decode() reads the stored notes, building none of their text: what a part read
    // unchecked leaves to be vouched for, on any thread. Says why not in `reason`; no console line.
    static bool checkWhole(const QByteArray& data, QString* reason);

    // Stored notes taken apart without building their attribute values, for a reader that needs
    // only some of them (the archive writer): the text, the distinct attribute sets as stored and
    // the runs, each a length and an index into the sets, checked to cover the text exactly.
    // Decoding every set with decodeAttributeSet and joining equal neighbours gives what decode()
    // gives. Nothing, with the reason, when the bytes are no readable document; no console line.
    struct StoredNotes
    {
        QString text;
        QCborArray attributeSets;
        QList<StoredRun> runs;
    };
    static std::optional<StoredNotes> readStored(const QByteArray& data, QString* reason);
    static std::optional<QVariantMap> decodeAttributeSet(const QCborValue& set);
    // A set given by its CBOR bytes, as StoredReader gives it; nothing when they are no set.
    static std::optional<QVariantMap> decodeAttributeSet(QByteArrayView storedSet);

    // Takes many stored notes apart in a row on one thread, as readStored() does, keeping its
    // decompressor and buffers and giving each attribute set as its CBOR bytes (equal sets are
    // then found by their bytes, without building them). Documents of an unusual shape are left
    // to readStored(), so that it accepts and refuses exactly what readStored() does, with the
    // same reasons. A set's bytes are not checked here: decoding them is the caller's first use.
    class StoredReader
    {
    public:
        StoredReader();
        ~StoredReader();
        StoredReader(const StoredReader&) = delete;
        StoredReader& operator=(const StoredReader&) = delete;

        struct Parts
        {
            QString text;
            QList<QByteArrayView> attributeSets;
            QList<StoredRun> runs;
        };
        // Valid until the next call; nothing, with the reason, as readStored() would say.
        const Parts* read(const QByteArray& data, QString* reason);
        // The same with the text cut to its first `wanted` characters and the runs to them, and
        // in `length` the length of the whole text. Notes stored with their text after their runs,
        // as the encoder writes them, are read only as far as the text wanted: a card showing
        // the first lines of long notes builds no more of them. Their text past that is inflated
        // only to compare the checksum of the whole, and not at all unless `checkRest`: whether
        // the whole was checked is then wholeChecked(). The runs and sets are all checked.
        const Parts* readStart(
            const QByteArray& data, qsizetype wanted, qsizetype* length, QString* reason, bool checkRest = true);
        bool wholeChecked() const { return m_wholeChecked; }
        // How many bytes of content the last read inflated, of how many.
        std::pair<qsizetype, qsizetype> inflated() const;

    private:
        // Reads the usual document as far as its first `wanted` characters need, and the rest for
        // its checksum when `checkRest`.
        bool readUsual(const QByteArray& data, qsizetype wanted, bool checkRest = true);
        bool startInflating(QByteArrayView compressed);
        // Inflates the content as far as `end`; its end is the checked end of the stream.
        bool inflateTo(qsizetype end);
        // Reads the content inflated so far, whole or the first part of it; false where that part
        // does not reach as far as the text wanted.
        bool readContent(QByteArrayView available, qsizetype wanted);

        std::unique_ptr<z_stream_s> m_stream;
        QByteArray m_content;
        QByteArray m_unusualSets;
        Parts m_parts;
        qsizetype m_wholeLength = 0;
        // How far into the content the runs and the text wanted reach at least, once the head of
        // the runs is read.
        qsizetype m_leastNeeded = 0;
        // Whether the last read checked the whole record.
        bool m_wholeChecked = true;
    };

    // The stored notes `data` with `key` set to `value` over their whole text, or taken off it
    // without a value: the bytes encode() gives for the decoded notes so edited, without building
    // them. Nothing when decode() would not read the bytes; the caller then decodes them itself.
    static std::optional<QByteArray> withAttributeOverAll(
        const QByteArray& data, const QString& key, const std::optional<QVariant>& value);

    // Edits many stored notes in a row as withAttributeOverAll() does, keeping its decompressor,
    // its compressor and what it made of each attribute set it met: notes share a handful of
    // sets, so a set is decoded, edited and encoded once, not once per note. One per thread.
    class AttributeEditor
    {
    public:
        AttributeEditor();
        ~AttributeEditor();
        AttributeEditor(const AttributeEditor&) = delete;
        AttributeEditor& operator=(const AttributeEditor&) = delete;

        std::optional<QByteArray> withAttributeOverAll(
            const QByteArray& data, const QString& key, const std::optional<QVariant>& value);

    private:
        struct Edit
        {
            QString key;
            std::optional<QVariant> value;
            QVariantMap attributes;
            // What encode() stores for the edited set; made when a run first keeps it.
            std::optional<QByteArray> stored;
        };
        struct Set
        {
            // Null when decode() would not read the set.
            std::optional<QVariantMap> attributes;
            // Apart, so that an edit stays where it is while others are added.
            std::list<Edit> edits;
        };
        // The set stored as `bytes`, as decoded; its attributes are null when decode() would not
        // read it.
        Set& set(QByteArrayView bytes);
        // The set edited; null when the edit is left to decode() (a value unequal to itself).
        Edit* edit(Set& set, const QString& key, const std::optional<QVariant>& value);

        StoredReader m_reader;
        Encoder m_encoder;
        // Bounded, in case many notes each bring sets of their own.
        QHash<QByteArray, std::shared_ptr<Set>> m_sets;
    };

    // The contents of a link card's attachment: its link dictionary. A dictionary holding a value
    // without a stored form gives empty contents. Unreadable contents give no dictionary and no
    // console line; the caller decides what that means.
    static QByteArray encodeDictionary(const QVariantMap& dictionary);
    static std::optional<QVariantMap> decodeDictionary(const QByteArray& data);
};
