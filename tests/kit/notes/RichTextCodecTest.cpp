/*
 * Tests RichTextCodec, which stores notes as a tagged CBOR map of a version and a compressed
 * content map. The content map holds UTF-16 text, a list of attribute sets, and runs given as
 * pairs of length and set index. The tests check that every attribute kind round-trips with its
 * types, that stored bytes stay fixed and match what QCborValue and qCompress write, and that any
 * malformed document reads as no notes with one console line. They also check that decodeParts,
 * StoredReader, readStored and withAttributeOverAll agree with full decoding. The helpers in the
 * first anonymous namespace build documents by hand, so tests can use layouts the encoder never
 * writes.
 */
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/ParagraphStyle.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "Platform/core/ConsoleLog.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QCryptographicHash>
#include <QDateTime>
#include <QPointF>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// A link dictionary with nested calendar data: a URL, UTC date-times with and without
// milliseconds, and a colour, so types inside nested maps are exercised.
QVariantMap calendarLink()
{
    return QVariantMap{
        {QStringLiteral("URL"), QUrl(QStringLiteral("calendar://event/ABC"))},
        {QStringLiteral("title"), QStringLiteral("Review")},
        {QStringLiteral("body"), QString()},
        {QStringLiteral("calendarData"),
         QVariantMap{
             {QStringLiteral("calendarTitle"), QStringLiteral("Work")},
             {QStringLiteral("startDate"), QDateTime(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc())},
             {QStringLiteral("endDate"), QDateTime(QDate(2026, 3, 1), QTime(10, 15, 0, 250), QTimeZone::utc())},
             {QStringLiteral("color"), QColor(12, 34, 56)},
         }},
    };
}

// A file link with a non-ASCII name, raw bytes that include a zero and 0xFF, and a list mixing
// int, double, string and a value past 32 bits.
QVariantMap fileLink()
{
    return QVariantMap{
        {QStringLiteral("URL"), QUrl::fromLocalFile(QStringLiteral("/home/ann/Plan ü.pdf"))},
        {QStringLiteral("title"), QStringLiteral("Plan ü.pdf")},
        {QStringLiteral("body"), QString()},
        {QStringLiteral("secureScopeBookmark"), QByteArray("\x00\x01\xFF" "bookmark", 11)},
        {QStringLiteral("tags"), QVariantList{1, 2.5, QStringLiteral("x"), qlonglong(1) << 40}},
    };
}

// One run of every attribute kind that notes carry.
AttributedString everyKind()
{
    // Every paragraph field is set away from its default, including a negative tail indent and
    // fractional values, so a field dropped or rounded on the way shows as a mismatch.
    ParagraphStyle paragraph;
    paragraph.alignment = Qt::AlignRight;
    paragraph.paragraphSpacing = 4;
    paragraph.paragraphSpacingBefore = 2.5;
    paragraph.firstLineHeadIndent = 22;
    paragraph.headIndent = 20;
    paragraph.tailIndent = -8;
    paragraph.minimumLineHeight = 14;
    paragraph.maximumLineHeight = 30;
    paragraph.lineHeightMultiple = 1.2;

    AttributedString text(QStringLiteral("Title 😀\n"), titleAttributes());
    text.append(AttributedString(QStringLiteral("checked item\n"), checkListAttributes()));
    // "Title 😀\n" is 9 units, the emoji being two, so 9 to 21 is "checked item\n", and that line
    // is marked checked.
    text.addAttribute(AttributeKey::isChecklistChecked, true, TextRange{9, 13});
    const QVariantMap struck{
        {AttributeKey::strikethroughStyle, 1},
        {AttributeKey::foregroundColor, QColor(1, 2, 3, 4)},
        {AttributeKey::paragraphStyle, QVariant::fromValue(paragraph)},
        {AttributeKey::link, QUrl(QStringLiteral("https://example.org/a?b=c"))},
    };
    text.append(AttributedString(QStringLiteral("struck"), struck));
    // Picture attachments here are named by folder UUID and file name only, with no bytes carried
    // in the notes.
    const QVariantMap picture{
        {AttributeKey::fileFolderUUID, QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")},
        {AttributeKey::filename, QStringLiteral("picture.png")},
    };
    // Three attachment characters carry their data only as attributes: a picture and two link
    // dictionaries.
    text.append(AttributedString(QString(AttributedString::attachmentCharacter), picture));
    text.append(AttributedString(QString(AttributedString::attachmentCharacter),
                                 QVariantMap{{AttributeKey::attachmentLinkData, calendarLink()}}));
    text.append(AttributedString(QString(AttributedString::attachmentCharacter),
                                 QVariantMap{{AttributeKey::attachmentLinkData, fileLink()}}));
    // Two TextAttachment objects follow: a link whose contents are an encoded dictionary, and a
    // short file wrapper with no contents.
    text.append(AttributedString::withAttachment(
        TextAttachment{AttributeKey::link, RichTextCodec::encodeDictionary(fileLink()), std::nullopt}));
    text.append(AttributedString::withAttachment(
        TextAttachment{QStringLiteral("public.png"), QByteArray(),
                       TextAttachment::FileWrapper{QStringLiteral("p.png"), QByteArray("\x89PNG\r\n", 6)}}));
    text.append(AttributedString(QStringLiteral("header"), headerAttributes()));
    return text;
}

QByteArray cbor(const QCborValue& value)
{
    return value.toCbor();
}

// Stored text: UTF-16 code units, little-endian.
QByteArray utf16(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

QByteArray envelope(const QCborValue& version, const QByteArray& content)
{
    const QCborMap root{{QStringLiteral("version"), version}, {QStringLiteral("content"), content}};
    // Wraps a top-level map of version and content in tag 55799, the shape every stored document
    // takes in these tests.
    return cbor(QCborValue(QCborTag(55799), root));
}

QByteArray document(const QCborValue& version, const QCborValue& string, const QCborValue& attributeSets,
                    const QCborValue& runs)
{
    // QCborMap keeps insertion order, so this content is written string first, then attributes,
    // then runs.
    const QCborMap content{
        {QStringLiteral("string"), string},
        {QStringLiteral("attributes"), attributeSets},
        {QStringLiteral("runs"), runs},
    };
    // The content is CBOR compressed with qCompress and stored as a byte string inside the
    // envelope.
    return envelope(version, qCompress(cbor(content)));
}

// The stored content of an encoded text, inflated.
QByteArray contentOf(const QByteArray& stored)
{
    // taggedValue() drops the outer tag, and qUncompress undoes qCompress, giving the content
    // map's CBOR bytes.
    const QCborMap root = QCborValue::fromCbor(stored).taggedValue().toMap();
    return qUncompress(root.value(QStringLiteral("content")).toByteArray());
}

// A document of the text "ab" whose one run has one attribute "a" of the given value.
QByteArray withValue(const QCborValue& value)
{
    // The runs {2, 0} make one run two units long that uses set 0.
    return document(1, utf16(QStringLiteral("ab")), QCborArray{QCborMap{{QStringLiteral("a"), value}}},
                    QCborArray{2, 0});
}

// A document whose content is written item by item as `write` gives it.
template <typename Write> QByteArray streamed(Write write)
{
    QByteArray content;
    QCborStreamWriter writer(&content);
    write(writer);
    // Whatever write puts out becomes the compressed content, with version 1.
    return envelope(1, qCompress(content));
}

// A document of "ab" whose one attribute set holds a text string of bytes that are no UTF-8.
QByteArray withSetOfNoCborText()
{
    return streamed([](QCborStreamWriter& writer) {
        writer.startMap(3);
        writer.append(QLatin1String("string"));
        writer.append(utf16(QStringLiteral("ab")));
        writer.append(QLatin1String("attributes"));
        writer.startArray(1);
        writer.startMap(1);
        writer.append(QLatin1String("a"));
        // appendTextString writes the bytes as they are, so the set holds a CBOR text string that
        // is not valid UTF-8.
        writer.appendTextString("\xff\xfe", 2);
        writer.endMap();
        writer.endArray();
        writer.append(QLatin1String("runs"));
        writer.startArray(2);
        writer.append(2);
        writer.append(0);
        writer.endArray();
        writer.endMap();
    });
}

// A readable document of "ab" whose content keys are not in the order the encoder writes them.
QByteArray withKeysInAnotherOrder()
{
    // Inserted runs, then attributes, then string; QCborMap keeps that order in the bytes.
    QCborMap content;
    content.insert(QStringLiteral("runs"), QCborArray {2, 0});
    content.insert(QStringLiteral("attributes"), QCborArray {QCborMap {{QStringLiteral("a"), 1}}});
    content.insert(QStringLiteral("string"), utf16(QStringLiteral("ab")));
    return envelope(1, qCompress(cbor(content)));
}

QCborValue object(const QCborArray& nameAndArguments)
{
    // Tag 27 wraps an array of a type name and its arguments, the form these tests use to write
    // typed values such as QColor and ParagraphStyle by hand.
    return QCborValue(QCborTag(27), nameAndArguments);
}

} // namespace

TEST(RichTextCodec, EveryAttributeKindSurvivesARoundTrip)
{
    const AttributedString text = everyKind();
    // The capture must stay empty, since every value in everyKind() has a stored form.
    ConsoleLog::Capture capture;
    const std::optional<AttributedString> decoded = RichTextCodec::decode(RichTextCodec::encode(text));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, text);
    EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join('\n').toStdString();

    // Types, not only values, come back.
    const QVariantMap calendar = decoded->attribute(AttributeKey::attachmentLinkData, 29).toMap();
    // 0 to 27 is the title, the checked item and "struck", 28 is the picture, and 29 is the
    // attachment with the calendar link, whose nested values are checked for type.
    EXPECT_EQ(calendar.value(QStringLiteral("URL")).typeId(), QMetaType::QUrl);
    const QVariantMap data = calendar.value(QStringLiteral("calendarData")).toMap();
    EXPECT_EQ(data.value(QStringLiteral("startDate")).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(data.value(QStringLiteral("color")).typeId(), QMetaType::QColor);
    // 0 is in the title, 22 is in "struck" and 9 is in the checked item; each value must come back
    // with its own type, not just an equal value.
    EXPECT_EQ(decoded->attribute(AttributeKey::font, 0).typeId(), QMetaType::QFont);
    EXPECT_EQ(decoded->attribute(AttributeKey::strikethroughStyle, 22).typeId(), QMetaType::Int);
    EXPECT_EQ(decoded->attribute(AttributeKey::isChecklistChecked, 9).typeId(), QMetaType::Bool);
}

// Stores written before must keep their bytes: one encoder used for many notes compresses each as
// qCompress does, whatever came before it.
TEST(RichTextCodec, AnEncoderKeptForManyNotesWritesWhatQCompressWrites)
{
    QString numbers;
    // 4000 numbers whose digits cycle give a long text with lots to compress, placed next to empty
    // and one-character notes.
    for (int i = 0; i < 4000; ++i)
        numbers += QString::number(i * 7919 % 1000) + QLatin1Char(' ');
    const QList<AttributedString> texts {everyKind(), AttributedString(numbers, titleAttributes()), AttributedString(),
        AttributedString(QStringLiteral("x")), everyKind()};
    ConsoleLog::Capture capture;
    // One encoder is reused for all five texts, the last repeating the first, so any state carried
    // from one call to the next would show as different bytes.
    RichTextCodec::Encoder encoder;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QByteArray stored = encoder.encode(texts[i]);
        const QByteArray compressed
            = QCborValue::fromCbor(stored).taggedValue().toMap().value(QStringLiteral("content")).toByteArray();
        // Compressing the inflated content again must give the same bytes, so each note is
        // compressed exactly as a fresh qCompress call compresses it.
        EXPECT_EQ(compressed, qCompress(qUncompress(compressed))) << "note " << i;
        EXPECT_EQ(stored, RichTextCodec::encode(texts[i])) << "note " << i;
        EXPECT_EQ(RichTextCodec::decode(stored), texts[i]) << "note " << i;
    }
}

// Long notes as a board holds them: lines of body text and of hashtags, runs whose sets are
// the very maps of sets met before or equal maps of their own, run and text heads of every width.
// Their stored bytes are those this program always wrote for them.
TEST(RichTextCodec, LongNotesOfManyRunsStoreTheBytesTheyAlwaysStored)
{
    const QVariantMap body = normalAttributes();
    QVariantMap tag = body;
    tag.insert(AttributeKey::foregroundColor, QColor(200, 40, 40));
    AttributedString notes(QStringLiteral("Notes\n"), titleAttributes());
    for (int line = 0; line < 30000; ++line) {
        // Body runs run from 1 to 300 units as line % 300 + 1 cycles, so run lengths need CBOR
        // heads of more than one width.
        notes.append(QString(line % 300 + 1, QLatin1Char('a' + line % 26)), body);
        // Every seventh space uses a map newly returned by normalAttributes() rather than body,
        // though the two hold the same keys.
        notes.append(u" ", line % 7 == 0 ? normalAttributes() : body);
        // Every third tag holds a map equal to the others but not shared with them.
        QVariantMap tagHere = tag;
        // Every third tag inserts the same colour again into its own copy, making a map equal to
        // tag that is separately built.
        if (line % 3 == 0)
            tagHere.insert(AttributeKey::foregroundColor, QColor(200, 40, 40));
        notes.append(u"#big", tagHere);
        // Every fifth line feed takes the header style, so runs switch sets often across 30000
        // lines.
        notes.append(u"\n", line % 5 == 0 ? headerAttributes() : body);
    }
    const QByteArray stored = RichTextCodec::encode(notes);
    // The stored bytes are pinned by their SHA-1 digest, so any change in key order, set layout or
    // compression changes it.
    EXPECT_EQ(QCryptographicHash::hash(stored, QCryptographicHash::Sha1).toHex().toStdString(), "1b88e6a847ea57d8c13e38c34efb0aa31ebe3085");
    EXPECT_EQ(RichTextCodec::decode(stored), notes);
}

// The document written by hand is the one QCborValue writes for the same parts, heads of every
// width included, with the text after the sets and runs (document() here writes it first, as
// stores written before hold it). (Notes read back, since a date made with a time-zone object
// reads back as UTC and so is written differently.)
TEST(RichTextCodec, StoredBytesAreTheDocumentQCborValueWritesForTheirParts)
{
    const std::optional<AttributedString> readBack = RichTextCodec::decode(RichTextCodec::encode(everyKind()));
    ASSERT_TRUE(readBack.has_value());
    // 40000 units with 300 strike runs of values 0 to 29 need run lengths and set indices with
    // wider heads.
    AttributedString long_(QString(40000, QLatin1Char('y')), titleAttributes());
    for (int i = 0; i < 300; ++i)
        long_.addAttribute(AttributeKey::strikethroughStyle, i % 30, TextRange {i * 100, 50});
    const QList<AttributedString> texts {*readBack, long_, AttributedString(), AttributedString(QStringLiteral("x"))};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QByteArray stored = RichTextCodec::encode(texts[i]);
        QString reason;
        // readStored splits the stored bytes into the text, the attribute sets as CBOR values, and
        // the runs.
        const std::optional<RichTextCodec::StoredNotes> parts = RichTextCodec::readStored(stored, &reason);
        ASSERT_TRUE(parts.has_value()) << reason.toStdString();
        QCborArray runs;
        for (const RichTextCodec::StoredRun& run : parts->runs)
            runs << run.length << run.set;
        // Keys go in the order the encoder writes: attributes, runs, then string last.
        const QCborMap content {
            {QStringLiteral("attributes"), parts->attributeSets},
            {QStringLiteral("runs"), runs},
            {QStringLiteral("string"), utf16(parts->text)},
        };
        EXPECT_EQ(stored, envelope(1, qCompress(cbor(content)))) << "note " << i;

        // Each set is written back to its CBOR bytes and handed over by pointer, the form
        // Encoder::encode takes for sets that are already serialised.
        QList<QByteArray> sets;
        for (const QCborValue& set : parts->attributeSets)
            sets.append(cbor(set));
        QList<const QByteArray*> setsGiven;
        for (const QByteArray& set : std::as_const(sets))
            setsGiven.append(&set);
        RichTextCodec::Encoder encoder;
        // Given the same text, sets and runs, this overload must produce the same bytes as
        // encoding the notes.
        EXPECT_EQ(encoder.encode(parts->text, setsGiven, parts->runs), stored) << "note " << i;
    }
}

TEST(RichTextCodec, TheLabelColourIsStoredAsTheLabelColourNotItsCurrentValue)
{
    const AttributedString text(QStringLiteral("x"),
                                QVariantMap{{AttributeKey::foregroundColor, normalTypingColour()}});
    // The label colour is written under the name labelColor in the content, not as its components,
    // and it decodes back to the same attribute.
    EXPECT_TRUE(contentOf(RichTextCodec::encode(text)).contains("labelColor"));
    EXPECT_EQ(RichTextCodec::decode(RichTextCodec::encode(text)), text);
}

TEST(RichTextCodec, EmptyTextSurvivesARoundTrip)
{
    EXPECT_EQ(RichTextCodec::decode(RichTextCodec::encode(AttributedString())), AttributedString());
}

TEST(RichTextCodec, TextThatIsNotValidUnicodeSurvivesUnitForUnit)
{
    // 0xD800 and 0xDC00 with a 'b' between them are two lone halves; the strike covers that 'b'.
    AttributedString text(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00));
    text.addAttribute(AttributeKey::strikethroughStyle, 1, TextRange{2, 1});
    EXPECT_EQ(RichTextCodec::decode(RichTextCodec::encode(text)), text);
}

TEST(RichTextCodec, AValueWithoutAStoredFormIsLeftOutWithAConsoleLine)
{
    const AttributedString text(QStringLiteral("ab"), QVariantMap{
                                                          {QStringLiteral("odd"), QVariant::fromValue(QPointF(1, 2))},
                                                          {AttributeKey::filename, QStringLiteral("kept.png")},
                                                      });
    ConsoleLog::Capture capture;
    const std::optional<AttributedString> decoded = RichTextCodec::decode(RichTextCodec::encode(text));
    ASSERT_TRUE(decoded.has_value());
    // Only the QPointF value is dropped. The other key in the same set survives, and exactly one
    // console line names the key and the type.
    EXPECT_EQ(decoded->attributes(0), (QVariantMap{{AttributeKey::filename, QStringLiteral("kept.png")}}));
    EXPECT_EQ(capture.lines(),
              QStringList{QStringLiteral("Notes attribute odd has a value of type QPointF that cannot be stored")});
}

namespace {

// Documents that are no readable notes, each for its own reason.
QList<QPair<const char*, QByteArray>> unreadableDocuments()
{
    // A full encoding of everyKind(), the base for the damaged copies below.
    const QByteArray good = RichTextCodec::encode(everyKind());
    const QCborValue ab(utf16(QStringLiteral("ab")));
    // One empty set, so a run's set index of 0 is valid and only the part under test is wrong.
    const QCborArray noAttributes{QCborMap()};
    return {
        {"empty", QByteArray()},
        {"text", QByteArray("hello, I am not notes")},
        {"truncated", good.left(good.size() / 2)},
        {"trailing bytes", good + QByteArray(1, '\0')},
        {"a bare map", cbor(QCborMap {{QStringLiteral("version"), 1}})},
        {"no content", cbor(QCborValue(QCborTag(55799), QCborMap {{QStringLiteral("version"), 1}}))},
        {"content not compressed", envelope(1, contentOf(good))},
        {"content cut short", envelope(1, qCompress(contentOf(good)).chopped(10))},
        {"content with a lying size",
            [&] {
                QByteArray compressed = qCompress(contentOf(good));
                // qCompress output starts with a four-byte big-endian size; setting its first byte
                // to 0x7F claims a size the data does not have.
                compressed[0] = char(0x7F);
                return envelope(1, compressed);
            }()},
        {"content with a wrong checksum",
            [&] {
                QByteArray compressed = qCompress(contentOf(good));
                // Flips the lowest bit of the last byte, which lies in the zlib stream's trailing
                // checksum.
                compressed[compressed.size() - 1] = char(compressed.at(compressed.size() - 1) ^ 1);
                return envelope(1, compressed);
            }()},
        {"content not a map", envelope(1, qCompress(cbor(QCborArray {1, 2})))},
        {"content with an extra key",
            [&] {
                // An otherwise good content map with one key the decoder does not know.
                QCborMap content = QCborValue::fromCbor(contentOf(good)).toMap();
                content.insert(QStringLiteral("extra"), 1);
                return envelope(1, qCompress(cbor(content)));
            }()},
        {"newer version", document(2, ab, noAttributes, QCborArray {2, 0})},
        {"version zero", document(0, ab, noAttributes, QCborArray {2, 0})},
        {"version as text", document(QStringLiteral("1"), ab, noAttributes, QCborArray {2, 0})},
        {"text as UTF-8", document(1, QCborValue(QStringLiteral("ab")), noAttributes, QCborArray {2, 0})},
        {"text of an odd byte count", document(1, QCborValue(QByteArray("abc")), noAttributes, QCborArray {2, 0})},
        {"attribute sets not an array", document(1, ab, QCborMap(), QCborArray {2, 0})},
        {"attribute set not a map", document(1, ab, QCborArray {1}, QCborArray {2, 0})},
        {"runs not an array", document(1, ab, noAttributes, QCborMap())},
        {"runs short of the text", document(1, ab, noAttributes, QCborArray {1, 0})},
        {"runs past the text", document(1, ab, noAttributes, QCborArray {1, 0, 2, 0})},
        {"empty run", document(1, ab, noAttributes, QCborArray {0, 0, 2, 0})},
        {"negative run", document(1, ab, noAttributes, QCborArray {-1, 0, 3, 0})},
        {"run without its set", document(1, ab, noAttributes, QCborArray {2})},
        {"run naming a missing set", document(1, ab, noAttributes, QCborArray {2, 1})},
        {"run naming a negative set", document(1, ab, noAttributes, QCborArray {2, -1})},
        {"run length as text", document(1, ab, noAttributes, QCborArray {QStringLiteral("2"), 0})},
        {"attribute key not text", document(1, ab, QCborArray {QCborMap {{7, 1}}}, QCborArray {2, 0})},
        {"unknown tag", withValue(QCborValue(QCborTag(9999), 1))},
        {"unknown object", withValue(object({QStringLiteral("Widget")}))},
        {"colour out of range", withValue(object({QStringLiteral("QColor"), 1, 2, 3, 70000}))},
        {"colour short of components", withValue(object({QStringLiteral("QColor"), 1, 2}))},
        {"font not text", withValue(object({QStringLiteral("QFont"), 12}))},
        {"paragraph with an unknown field",
            withValue(object({QStringLiteral("ParagraphStyle"), QCborMap {{QStringLiteral("spin"), 1}}}))},
        {"paragraph with infinite spacing",
            withValue(object({QStringLiteral("ParagraphStyle"), QCborMap {{QStringLiteral("headIndent"), qInf()}}}))},
        {"attachment without contents",
            withValue(object({QStringLiteral("TextAttachment"), QStringLiteral("NSLink")}))},
        {"null value", withValue(QCborValue(nullptr))},
        {"deep nesting", QByteArray(100000, char(0x81)) + QByteArray(1, char(0x01))},
        {"deep attribute value",
            [] {
                // Wraps the value in 40 one-element arrays, inside an attribute value that is
                // otherwise readable.
                QCborValue value(1);
                for (int i = 0; i < 40; ++i)
                    value = QCborArray {value};
                return withValue(value);
            }()},
    };
}

} // namespace

TEST(RichTextCodec, AnythingButAWellFormedDocumentReadsAsNoNotesWithAConsoleLine)
{
    QList<QPair<const char*, QByteArray>> cases = unreadableDocuments();
    // The case of a set that is no CBOR text is added only here;
    // AReaderKeptForManyNotesReadsWhatReadStoredReads treats it apart.
    cases.append({"a set of bytes that are no CBOR text", withSetOfNoCborText()});
    for (const auto& [name, bytes] : std::as_const(cases)) {
        ConsoleLog::Capture capture;
        EXPECT_FALSE(RichTextCodec::decode(bytes).has_value()) << name;
        // Each failed decode logs exactly one line, starting with the unreadable prefix.
        ASSERT_EQ(capture.lines().size(), 1) << name;
        EXPECT_TRUE(capture.lines().first().startsWith(QStringLiteral("Stored notes are unreadable ("))) << name;
        // Read in parts, they read as no notes for the same reason.
        EXPECT_FALSE(RichTextCodec::decodeParts(bytes).has_value()) << name;
        // decodeParts logs a second line equal to the first, so both readers give the same reason.
        ASSERT_EQ(capture.lines().size(), 2) << name;
        EXPECT_EQ(capture.lines().last(), capture.lines().first()) << name;
    }
}

// Notes read in parts build, over any range, what decoding them whole gives cut to it: runs cut
// at the range's ends, and equal neighbours joined as decoding joins them.
TEST(RichTextCodec, NotesReadInPartsBuildWhatDecodingGivesOverAnyRange)
{
    AttributedString lines;
    // Every third line, starting with the first, is a title, so the runs alternate between two
    // sets.
    for (int i = 0; i < 40; ++i)
        lines.append(
            AttributedString(QStringLiteral("line %1\n").arg(i), i % 3 ? normalAttributes() : titleAttributes()));
    const QList<QPair<const char*, QByteArray>> cases {
        {"every kind", RichTextCodec::encode(everyKind())},
        {"lines of two styles", RichTextCodec::encode(lines)},
        {"empty", RichTextCodec::encode(AttributedString())},
        // Stored with two neighbouring runs of equal sets, which decoding joins.
        {"equal neighbours",
            document(1, utf16(QStringLiteral("abcd")),
                QCborArray {QCborMap {{QStringLiteral("a"), 1}}, QCborMap {{QStringLiteral("a"), 1}}},
                QCborArray {1, 0, 3, 1})},
        {"keys in another order", withKeysInAnotherOrder()},
    };
    for (const auto& [name, bytes] : cases) {
        ConsoleLog::Capture capture;
        const std::optional<AttributedString> whole = RichTextCodec::decode(bytes);
        const std::optional<RichTextCodec::DecodedParts> parts = RichTextCodec::decodeParts(bytes);
        ASSERT_TRUE(whole && parts) << name;
        EXPECT_EQ(parts->text, whole->string()) << name;
        const int length = whole->length();
        const QList<TextRange> ranges {
            {0, length}, {0, length / 2}, {1, length / 3}, {length / 2, length}, {0, 0}, {length, 5}, {-3, 2}};
        for (const TextRange range : ranges)
            EXPECT_EQ(parts->notes(range), whole->attributedSubstring(range))
                << name << " from " << range.location << ", " << range.length;
        // Every document here is readable, so nothing may be logged.
        EXPECT_TRUE(capture.lines().isEmpty()) << name;
    }
}

// Notes read as far as their first characters give those characters and their runs as decoding
// them whole does, with the length of the whole text, however they were stored: text first as
// stores written before hold them, text last as the encoder writes them, keys in another order.
// The rest is inflated all the same, for the checksum of the whole: damaged past the start, they
// read as no notes.
TEST(RichTextCodec, TheStartOfNotesReadsAsTheirWholeDoes)
{
    AttributedString lines;
    for (int i = 0; i < 20000; ++i) {
        lines.append(AttributedString(QStringLiteral("line %1 of ").arg(i), normalAttributes()));
        lines.append(AttributedString(QStringLiteral("#big\n"), titleAttributes()));
    }
    // Encodes the notes, then stores the same parts again through document(), which writes the
    // text key first.
    const auto storedFirst = [](const AttributedString& notes) {
        const QByteArray stored = RichTextCodec::encode(notes);
        QString reason;
        const std::optional<RichTextCodec::StoredNotes> parts = RichTextCodec::readStored(stored, &reason);
        QCborArray runs;
        for (const RichTextCodec::StoredRun& run : parts->runs)
            runs << run.length << run.set;
        return document(1, utf16(parts->text), parts->attributeSets, runs);
    };
    const QList<QPair<const char*, QByteArray>> cases {
        {"long lines", RichTextCodec::encode(lines)},
        {"long lines stored text first", storedFirst(lines)},
        {"every kind", RichTextCodec::encode(everyKind())},
        {"every kind stored text first", storedFirst(everyKind())},
        {"empty", RichTextCodec::encode(AttributedString())},
        {"keys in another order", withKeysInAnotherOrder()},
    };
    for (const auto& [name, bytes] : cases) {
        const std::optional<AttributedString> whole = RichTextCodec::decode(bytes);
        ASSERT_TRUE(whole) << name;
        const int length = whole->length();
        // The counts include 0, the whole length and more than the length. 20001 falls inside the
        // long notes but past the end of everyKind().
        for (const int wanted : {0, 1, 3, length / 3, 20001, length - 1, length, length + 7}) {
            // For the empty notes length - 1 is -1, which is skipped.
            if (wanted < 0)
                continue;
            const std::optional<RichTextCodec::DecodedParts> parts = RichTextCodec::decodeParts(bytes, wanted);
            ASSERT_TRUE(parts) << name << ", " << wanted;
            // Anything past the text is capped at its length: asking for length + 7 takes length
            // units.
            const int taken = std::min(wanted, length);
            EXPECT_EQ(parts->length, length) << name << ", " << wanted;
            EXPECT_EQ(parts->text, whole->string().left(taken)) << name << ", " << wanted;
            qsizetype covered = 0;
            for (const RichTextCodec::StoredRun& run : parts->runs)
                covered += run.length;
            // The returned runs cover exactly the units taken, with the last run cut at the
            // prefix's end.
            EXPECT_EQ(covered, taken) << name << ", " << wanted;
            for (const TextRange range : {TextRange {0, taken}, TextRange {taken / 2, taken - taken / 2}})
                EXPECT_EQ(parts->notes(range), whole->attributedSubstring(range)) << name << ", " << wanted;
        }
    }

    // Every run is checked, those far past the text read too: a bad one makes the notes unreadable.
    const auto textLast = [](QCborArray runs) {
        // Text last, as the encoder writes: 600 units in 200 runs of 3 units each, alternating
        // between set 0 and set 1.
        const QCborMap content {
            {QStringLiteral("attributes"), QCborArray {QCborMap {{QStringLiteral("a"), 1}}, QCborMap()}},
            {QStringLiteral("runs"), runs},
            {QStringLiteral("string"), utf16(QString(200 * 3, QLatin1Char('x')))},
        };
        return envelope(1, qCompress(cbor(content)));
    };
    QCborArray runs;
    for (int i = 0; i < 200; ++i)
        runs << 3 << i % 2;
    // Only 4 units are wanted, yet every one of the 200 runs is checked.
    ASSERT_TRUE(RichTextCodec::decodeParts(textLast(runs), 4));
    // Even indices hold lengths and odd ones hold sets. 301 is run 150's set, and 2 is past the
    // two sets. 300 is that run's length, set to 0. 390 is run 195's length, and 4 makes 601 units
    // against 600.
    for (const auto& [name, at, value] : {std::tuple {"a set past the sets", 301, 2},
             std::tuple {"an empty run", 300, 0}, std::tuple {"a run past the text", 390, 4}}) {
        QCborArray bad = runs;
        bad[at] = value;
        ConsoleLog::Capture capture;
        EXPECT_FALSE(RichTextCodec::decodeParts(textLast(bad), 4)) << name;
    }

    // One reader serves both layouts, so nothing it kept from the first read may change the
    // second.
    RichTextCodec::StoredReader reader;
    QString reason;
    qsizetype length = 0;
    for (const bool textFirst : {false, true}) {
        const QByteArray bytes = textFirst ? storedFirst(lines) : RichTextCodec::encode(lines);
        ASSERT_TRUE(reader.readStart(bytes, 2000, &length, &reason)) << reason.toStdString();
        const auto [inflated, of] = reader.inflated();
        // inflated equals of: all of the content was inflated though only 2000 units were wanted,
        // because the checksum at its end needs every byte.
        EXPECT_EQ(inflated, of);
        QByteArray damaged = bytes;
        // The compressed content is the last value in the envelope, so a byte 40 from the end lies
        // inside it. The start still reads, but the checksum fails.
        damaged[damaged.size() - 40] = char(damaged.at(damaged.size() - 40) ^ 0x5a);
        ConsoleLog::Capture capture;
        EXPECT_FALSE(reader.readStart(damaged, 2000, &length, &reason)) << textFirst;
        EXPECT_FALSE(RichTextCodec::decodeParts(damaged, 2000)) << textFirst;
        // checkWhole rejects the damaged bytes and accepts the intact ones.
        EXPECT_FALSE(RichTextCodec::checkWhole(damaged, &reason)) << textFirst;
        EXPECT_TRUE(RichTextCodec::checkWhole(bytes, &reason)) << textFirst;
    }
}

// A reader that vouches for the rest of the record later reads notes stored text last only as far
// as their start: the rest is neither inflated nor checked, and the part read says so. Stored
// text first, they are inflated whole all the same, and checked.
TEST(RichTextCodec, TheStartOfNotesReadsUncheckedAsFarAsItReaches)
{
    AttributedString lines;
    for (int i = 0; i < 20000; ++i) {
        lines.append(AttributedString(QStringLiteral("line %1 of ").arg(i), normalAttributes()));
        lines.append(AttributedString(QStringLiteral("#big\n"), titleAttributes()));
    }
    const QByteArray bytes = RichTextCodec::encode(lines);
    RichTextCodec::StoredReader reader;
    QString reason;
    qsizetype length = 0;
    // The last argument false lets readStart stop once the start is read; stored text last, the
    // rest is left compressed.
    ASSERT_TRUE(reader.readStart(bytes, 2000, &length, &reason, false));
    // wholeChecked reports that the checksum was never reached.
    EXPECT_FALSE(reader.wholeChecked());
    const auto [inflated, of] = reader.inflated();
    // For 2000 units out of the hundreds of thousands in these notes, less than a quarter of the
    // content was inflated.
    EXPECT_LT(inflated, of / 4);
    // length still gives the whole text's length although the rest was not read.
    EXPECT_EQ(length, lines.length());

    QByteArray damaged = bytes;
    damaged[damaged.size() - 40] = char(damaged.at(damaged.size() - 40) ^ 0x5a);
    const std::optional<RichTextCodec::DecodedParts> parts = RichTextCodec::decodeParts(damaged, 2000, false);
    ASSERT_TRUE(parts) << "its start reads";
    // checked is false: the start matches the original notes, but nothing beyond it was verified.
    EXPECT_FALSE(parts->checked);
    EXPECT_EQ(parts->notes(TextRange {0, 2000}), lines.attributedSubstring(TextRange {0, 2000}));
    // everyKind() is shorter than 2000 units, so it is read whole and comes back checked.
    EXPECT_TRUE(RichTextCodec::decodeParts(RichTextCodec::encode(everyKind()), 2000, false)->checked)
        << "read whole, checked whole";
}

// The reader the archive export keeps on each thread takes every document apart as readStored()
// does, unusual but readable ones included, and refuses the same ones for the same reasons. The
// one difference it owns to: attribute sets that are no CBOR are left for the caller to find.
TEST(RichTextCodec, AReaderKeptForManyNotesReadsWhatReadStoredReads)
{
    QList<QPair<const char*, QByteArray>> cases {
        {"every kind", RichTextCodec::encode(everyKind())},
        {"empty", RichTextCodec::encode(AttributedString())},
        {"lone surrogates",
            RichTextCodec::encode(AttributedString(QString(QChar(0xDC00)) + u'x' + QChar(0xD800), titleAttributes()))},
        {"keys in another order", withKeysInAnotherOrder()},
        {"lengths left open", streamed([](QCborStreamWriter& writer) {
             // startMap() and startArray() without counts write indefinite-length containers, a
             // layout the encoder does not write but both readers take.
             writer.startMap();
             writer.append(QLatin1String("string"));
             writer.append(utf16(QStringLiteral("ab")));
             writer.append(QLatin1String("attributes"));
             writer.startArray();
             writer.startMap(0);
             writer.endMap();
             writer.endArray();
             writer.append(QLatin1String("runs"));
             writer.startArray();
             writer.append(2);
             writer.append(0);
             writer.endArray();
             writer.endMap();
         })},
        {"a set of bytes that are no CBOR text", withSetOfNoCborText()},
        {"runs and sets past a byte's numbers", [] {
             // Short runs of the first sets, read at once, between long ones of sets past 23.
             AttributedString notes;
             // Even runs are 3 units with the value i % 4, so 0 or 2; odd runs are 31 to 89 units
             // with the value i, each its own set. The set indices therefore climb past 23.
             for (int i = 0; i < 60; ++i) {
                 notes.append(AttributedString(QString(i % 2 == 0 ? 3 : 30 + i, QLatin1Char('x')),
                     QVariantMap {{QStringLiteral("n"), i % 2 == 0 ? i % 4 : i}}));
             }
             return RichTextCodec::encode(notes);
         }()},
    };
    // The unreadable documents follow; for them the reader must fail with the same reason as
    // readStored.
    cases.append(unreadableDocuments());
    RichTextCodec::StoredReader reader;
    for (const auto& [name, bytes] : std::as_const(cases)) {
        QString expectedReason;
        const std::optional<RichTextCodec::StoredNotes> expected = RichTextCodec::readStored(bytes, &expectedReason);
        QString reason;
        // read returns the parts the reader holds, or null on failure, and fills reason.
        const RichTextCodec::StoredReader::Parts* parts = reader.read(bytes, &reason);
        // The one accepted difference: readStored refused, but the reader took the document apart,
        // so at least one set must fail to parse as CBOR.
        if (!expected && parts) {
            bool someSetIsNoCbor = false;
            for (QByteArrayView set : parts->attributeSets) {
                QCborStreamReader cbor(set.data(), set.size());
                QCborValue::fromCbor(cbor);
                someSetIsNoCbor |= cbor.lastError() != QCborError::NoError;
            }
            EXPECT_TRUE(someSetIsNoCbor) << name;
            continue;
        }
        ASSERT_EQ(parts != nullptr, expected.has_value()) << name;
        if (!expected) {
            EXPECT_EQ(reason, expectedReason) << name;
            continue;
        }
        EXPECT_EQ(parts->text, expected->text) << name;
        ASSERT_EQ(parts->runs.size(), expected->runs.size()) << name;
        for (qsizetype i = 0; i < parts->runs.size(); ++i) {
            EXPECT_EQ(parts->runs.at(i).length, expected->runs.at(i).length) << name;
            EXPECT_EQ(parts->runs.at(i).set, expected->runs.at(i).set) << name;
        }
        ASSERT_EQ(parts->attributeSets.size(), expected->attributeSets.size()) << name;
        for (qsizetype i = 0; i < parts->attributeSets.size(); ++i)
            EXPECT_EQ(QCborValue::fromCbor(parts->attributeSets.at(i).toByteArray()), expected->attributeSets.at(i))
                << name;
    }
}

// Striking notes through, or clearing the strike, without building them must store exactly what
// decoding, editing and encoding store, runs that the edit makes alike and sets equal as values
// but not as bytes included. Notes whose edit is left to the decoder give nothing, so that the
// caller's own decoding decides, and unreadable notes among them are never rewritten. An editor
// kept for every case in a row, twice over, gives the same as one made for each.
TEST(RichTextCodec, AnAttributeSetOverAllIsWhatEditingTheDecodedNotesStores)
{
    AttributedString plain(QStringLiteral("Just a line"), normalAttributes());
    AttributedString struck = plain;
    struck.addAttribute(AttributeKey::strikethroughStyle, 1, TextRange {0, plain.length()});
    AttributedString partlyStruck(QStringLiteral("done and struck"), normalAttributes());
    // Value 2, not 1, on "and": striking everything must still rewrite it as 1.
    partlyStruck.addAttribute(AttributeKey::strikethroughStyle, 2, TextRange {5, 3});
    AttributedString tagged(QStringLiteral("Card 7\n"), titleAttributes());
    tagged.append(AttributedString(QStringLiteral("Body line\n"), normalAttributes()));
    for (bool checked : {true, false, true}) {
        QVariantMap item = checkListAttributes();
        item.insert(AttributeKey::isChecklistChecked, checked);
        tagged.append(AttributedString(QStringLiteral("Item\n"), item));
    }
    tagged.append(AttributedString(QStringLiteral("Tagged #alpha and #beta"), normalAttributes()));
    AttributedString linked(QStringLiteral("see example.org here"), normalAttributes());
    // The link covers "example.org", so the edit must split or join runs around a link value.
    linked.addAttribute(AttributeKey::link, QUrl(QStringLiteral("https://example.org")), TextRange {4, 11});

    const QCborValue abc(utf16(QStringLiteral("abc")));
    const QCborMap a {{QStringLiteral("a"), 1}};
    const QCborMap b {{QStringLiteral("b"), 1}};
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool editedAsStored;
    };
    // The hand-written documents cover runs that become alike after the edit, one set stored
    // twice, 1 and 1.0 that are equal as values but not as bytes, an unused set, and reordered
    // keys. Each must come out as encode() of the edited notes. The set holding NaN is unequal
    // even to itself, and for it the edit gives nothing.
    const QList<Case> cases {
        {"plain", RichTextCodec::encode(plain), true},
        {"already struck", RichTextCodec::encode(struck), true},
        {"partly struck by hand", RichTextCodec::encode(partlyStruck), true},
        {"title, checklist and hashtags", RichTextCodec::encode(tagged), true},
        {"a link", RichTextCodec::encode(linked), true},
        {"every kind: attachments, links, dates with their time zone", RichTextCodec::encode(everyKind()), true},
        {"empty", RichTextCodec::encode(AttributedString()), true},
        {"neighbouring runs of one set", document(1, abc, QCborArray {a}, QCborArray {1, 0, 2, 0}), true},
        {"one set stored twice", document(1, abc, QCborArray {a, a}, QCborArray {1, 1, 1, 0, 1, 1}), true},
        {"sets equal as values only",
            document(1, abc, QCborArray {a, QCborMap {{QStringLiteral("a"), 1.0}}}, QCborArray {1, 0, 2, 1}), true},
        {"a set no run uses", document(1, abc, QCborArray {QCborMap(), a}, QCborArray {3, 1}), true},
        {"keys of a set in another order",
            document(1, abc, QCborArray {QCborMap {{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}}},
                QCborArray {3, 0}),
            true},
        {"content in another order",
            [&] {
                QCborMap content;
                content.insert(QStringLiteral("runs"), QCborArray {3, 0});
                content.insert(QStringLiteral("attributes"), QCborArray {a});
                content.insert(QStringLiteral("string"), abc);
                return envelope(1, qCompress(cbor(content)));
            }(),
            true},
        {"a value unequal to itself",
            document(1, abc, QCborArray {QCborMap {{QStringLiteral("a"), qQNaN()}}, b}, QCborArray {1, 0, 1, 1, 1, 0}),
            false},
    };
    ConsoleLog::Capture capture;
    RichTextCodec::AttributeEditor kept;
    // cases + cases runs the list twice with one kept editor, so state left over from earlier
    // documents would show as a mismatch.
    for (const Case& test : cases + cases) {
        // A value of 1 strikes the whole text; an empty optional clears the strike.
        for (const std::optional<QVariant>& value : {std::optional<QVariant>(1), std::optional<QVariant>()}) {
            SCOPED_TRACE(std::string(test.name) + (value ? ", struck" : ", cleared"));
            std::optional<AttributedString> notes = RichTextCodec::decode(test.bytes);
            ASSERT_TRUE(notes.has_value());
            if (value)
                notes->addAttribute(AttributeKey::strikethroughStyle, *value, TextRange {0, notes->length()});
            else
                notes->removeAttribute(AttributeKey::strikethroughStyle, TextRange {0, notes->length()});
            const std::optional<QByteArray> edited
                = RichTextCodec::withAttributeOverAll(test.bytes, AttributeKey::strikethroughStyle, value);
            // Whether an edit comes back at all must match the case's flag.
            ASSERT_EQ(edited.has_value(), test.editedAsStored);
            if (edited) {
                EXPECT_EQ(*edited, RichTextCodec::encode(*notes));
            }
            // The kept editor must agree with the free function, including when both give nothing.
            EXPECT_EQ(kept.withAttributeOverAll(test.bytes, AttributeKey::strikethroughStyle, value), edited);
        }
    }
    EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join('\n').toStdString();

    QList<QPair<const char*, QByteArray>> unreadable = unreadableDocuments();
    unreadable.append({"a set of bytes that are no CBOR text", withSetOfNoCborText()});
    for (const auto& [name, bytes] : std::as_const(unreadable)) {
        // An unreadable document is never rewritten, by either form of the editor.
        EXPECT_FALSE(RichTextCodec::withAttributeOverAll(bytes, AttributeKey::strikethroughStyle, 1)) << name;
        EXPECT_FALSE(kept.withAttributeOverAll(bytes, AttributeKey::strikethroughStyle, 1)) << name;
    }
}

TEST(RichTextCodec, AStoredDocumentNamesTheVersionItWasWrittenIn)
{
    ConsoleLog::Capture capture;
    RichTextCodec::decode(document(7, utf16(QStringLiteral("ab")), QCborArray{QCborMap()}, QCborArray{2, 0}));
    // The message names the version found in the document.
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("Stored notes are unreadable (version 7 is newer than this "
                                                          "program reads); they read as no notes")});
}

TEST(RichTextCodec, LinkDictionariesRoundTripAsAttachmentContents)
{
    // Both dictionaries come back equal in value, dates and colours included.
    EXPECT_EQ(RichTextCodec::decodeDictionary(RichTextCodec::encodeDictionary(calendarLink())), calendarLink());
    EXPECT_EQ(RichTextCodec::decodeDictionary(RichTextCodec::encodeDictionary(fileLink())), fileLink());

    ConsoleLog::Capture capture;
    // Empty bytes, non-CBOR bytes, a non-map and a map with a non-text key all decode to nothing,
    // and silently, unlike decode().
    EXPECT_FALSE(RichTextCodec::decodeDictionary(QByteArray()).has_value());
    EXPECT_FALSE(RichTextCodec::decodeDictionary(QByteArray("garbage")).has_value());
    EXPECT_FALSE(RichTextCodec::decodeDictionary(cbor(QCborArray{1, 2})).has_value());
    EXPECT_FALSE(RichTextCodec::decodeDictionary(cbor(QCborMap{{1, 2}})).has_value());
    EXPECT_TRUE(capture.lines().isEmpty());
    // A dictionary holding a value with no stored form encodes to empty bytes.
    EXPECT_TRUE(RichTextCodec::encodeDictionary(QVariantMap{{QStringLiteral("p"), QPointF()}}).isEmpty());
}
