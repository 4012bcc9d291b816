#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/archive/NodePlan.h"
#include "PelorinsKit/model/DisplayItem.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/objectgraph/ManagedObjectModel.h"
#include "support/QStringPrinting.h"
#include "support/TestStore.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

// Large archives are read on several threads, a stretch of top-level entries on each; what they
// give must be what reading the text whole gives, or they must leave the text to that reading.

namespace {

// A board of `cards` cards with notes of about a kilobyte, the board's tag on each of them and a
// list of events on some. URIs begin with `name`; `tagURI` names the tag, and `card` is put in as
// the last card.
QByteArray board(const QByteArray& name, int cards, const QByteArray& tagURI, const QByteArray& card = {})
{
    const QByteArray tag
        = R"({"Tag": {"name": "shared", "objectIDURI": ")" + tagURI + R"(", "uniqueIdentifier": ")" + tagURI + R"("}})";
    QByteArray items;
    for (int i = 0; i < cards; ++i) {
        items += (i ? ", " : "")
            + QByteArrayLiteral(R"({"ListItem": {"attributedNotes": {"runs": [{"NOTESTYLENAME": "title", )")
            + R"("range": {"length": 5, "location": 0}}, {"isChecklistChecked": true, "range": {"length": 3, )"
            + R"("location": 5}}], "string": "Card\n\"a\" \\ \u00e9 )" + QByteArray(1000 + i % 7, 'x')
            + R"("}, "done": false, )" + (i % 100 == 0 ? R"("eventsArray": ["E)" + name + R"("], )" : QByteArray())
            + R"("objectIDURI": ")" + name + "/c" + QByteArray::number(i) + R"(", "tags": [)" + tag
            + R"(], "uniqueIdentifier": ")" + name + "-c" + QByteArray::number(i) + R"("}})";
    }
    if (!card.isEmpty())
        items += ", " + card;
    return R"({"Kanban": {"column": [{"KanbanColumn": {"item": [)" + items + R"(], "objectIDURI": ")" + name
        + R"(/s", "title": "To Do", "uniqueIdentifier": ")" + name + R"(-s"}}], "export": true, "objectIDURI": ")"
        + name + R"(", "tags": [)" + tag + R"(], "title": ")" + name + R"(", "uniqueIdentifier": ")" + name + R"("}})";
}

// Three boards of over two megabytes each, every one a stretch of its own, and a folder.
QByteArray archive(const QByteArray& lastCard = {}, const QByteArray& lastTag = "c/t")
{
    return "[" + board("a", 1800, "a/t") + ",\n" + board("b", 1800, "b/t")
        + R"(, {"Folder": {"children": [], "export": true, "title": "f", "uniqueIdentifier": "f"}}, )"
        + board("c", 1800, lastTag, lastCard) + "]\n";
}

// The archive text without the URIs of its objects, which differ from store to store.
QByteArray withoutURIs(const QByteArray& archive)
{
    static const QRegularExpression uri(QStringLiteral(R"("objectIDURI":"[^"]*",?)"));
    return QString::fromUtf8(archive).remove(uri).toUtf8();
}

QByteArray streamedArchive(const QList<ManagedObject*>& objects)
{
    QList<DisplayItem*> items;
    for (ManagedObject* object : objects)
        items.append(static_cast<DisplayItem*>(object));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(JSONWriter::writeArchive(items, buffer));
    return withoutURIs(buffer.data());
}

class ArchivePartsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(store.isOpen()) << store.error().toStdString(); }

    const ManagedObjectModel& model() { return store.context().model(); }

    // The text read whole, a block at a time.
    std::optional<NodePlan> whole(const QByteArray& text, bool* needsDocument)
    {
        qsizetype offset = 0;
        const NodePlan::Source source = [&](char* buffer, qsizetype size) {
            const qsizetype count = std::min<qsizetype>({size, 64 * 1024, text.size() - offset});
            std::memcpy(buffer, text.constData() + offset, size_t(count));
            offset += count;
            return count;
        };
        QString error;
        return NodePlan::fromSource(source, text.size(), model(), &error, needsDocument);
    }

    static NodePlan::PositionedSource positioned(const QByteArray& text)
    {
        return [text](qint64 offset, char* buffer, qsizetype size) {
            const qsizetype count = qsizetype(std::clamp<qint64>(text.size() - offset, 0, size));
            std::memcpy(buffer, text.constData() + offset, size_t(count));
            return count;
        };
    }

    // What a plan makes in a fresh store, written out again; its check's refusal beside it.
    std::pair<QByteArray, QString> made(const NodePlan& plan)
    {
        TestStore fresh;
        ConsoleLog::Capture quiet;
        JSONReader reader(&fresh.context());
        QString error;
        const QByteArray written = streamedArchive(reader.makeObjectsFromArchive(plan, &error));
        return {written, error};
    }

    TestStore store;
};

} // namespace

TEST_F(ArchivePartsTest, ALargeArchiveReadInPartsMakesWhatItsWholeTextMakes)
{
    const QByteArray text = archive();
    bool needsDocument = true;
    const std::optional<NodePlan> reference = whole(text, &needsDocument);
    ASSERT_TRUE(reference);
    const auto [expected, expectedError] = made(*reference);
    ASSERT_TRUE(expectedError.isEmpty()) << expectedError.toStdString();
    ASSERT_EQ(QJsonDocument::fromJson(expected).array().size(), 4);

    const std::optional<NodePlan> parts = NodePlan::fromPositionedSource(positioned(text), text.size(), model());
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->entries().size(), reference->entries().size());
    EXPECT_EQ(parts->nodeCount(), reference->nodeCount());
    QString error;
    EXPECT_TRUE(parts->check(model(), {}, &error)) << error.toStdString();
    const auto [written, error2] = made(*parts);
    EXPECT_TRUE(written == expected);
    EXPECT_EQ(error2, QString());

    // A file, also after a byte order mark, is read in parts as well.
    QTemporaryDir folder;
    for (const QByteArray& bytes : {text, "\xef\xbb\xbf" + text}) {
        const QString path = folder.filePath(QStringLiteral("archive.Pelorins"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        bool unreadable = true;
        const std::optional<NodePlan> checked = JSONReader::checkedArchiveFile(path, model(), &error, &unreadable);
        ASSERT_TRUE(checked) << error.toStdString();
        EXPECT_FALSE(unreadable);
        const auto [fromFile, fileError] = made(*checked);
        EXPECT_TRUE(fromFile == expected);
        EXPECT_EQ(fileError, QString());
    }
}

// Whatever stops a stretch, or ties it to another, leaves the text to be read whole: the archive
// then makes, or is refused for, what the whole text makes or is refused for.
TEST_F(ArchivePartsTest, StretchesThatCannotStandAloneLeaveTheTextToBeReadWhole)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        // Whether the parts are joined, their check saying what the whole text's says.
        bool inParts;
    };
    const QByteArray refused = R"({"ListItem": {"done": "yes", "objectIDURI": "c/bad"}})";
    const QList<Case> cases {
        {"a refused value in a later stretch", archive(refused), true},
        {"a tag first named in an earlier stretch", archive({}, "a/t"), false},
        {"a card of an earlier stretch named again", archive(R"({"ListItem": {"done": true, "objectIDURI": "a/c7"}})"),
            false},
        {"an escape only the document reads", archive(R"({"ListItem": {"title": "\q", "uniqueIdentifier": "c-q"}})"),
            false},
        {"keys out of order",
            archive(R"({"ListItem": {"objectIDURI": "c/z", "done": true, "uniqueIdentifier": "c-z"}})"), false},
        {"a bracket too many", archive(R"({"ListItem": {"done": true}}})"), false},
        {"a number among the entries", archive().replace(",\n", ", 5,\n"), false},
        {"text after the array", archive() + "x", false},
        {"no end", archive().chopped(3), false},
    };
    for (const Case& c : cases) {
        bool needsDocument = false;
        const std::optional<NodePlan> reference = whole(c.text, &needsDocument);
        const std::optional<NodePlan> parts
            = NodePlan::fromPositionedSource(positioned(c.text), c.text.size(), model());
        EXPECT_EQ(parts.has_value(), c.inParts) << c.name;
        if (parts) {
            ASSERT_TRUE(reference) << c.name;
            QString partsError;
            QString wholeError;
            EXPECT_EQ(parts->check(model(), {}, &partsError), reference->check(model(), {}, &wholeError)) << c.name;
            EXPECT_EQ(partsError, wholeError) << c.name;
            EXPECT_FALSE(partsError.isEmpty()) << c.name;
        }
        // Through the reader's entry, which reads in parts when it can: the outcome of the text
        // read whole, or of QJsonDocument when the stream leaves it the text.
        TestStore viaEntry;
        TestStore viaDocument;
        ConsoleLog::Capture quiet;
        JSONReader entryReader(&viaEntry.context());
        JSONReader documentReader(&viaDocument.context());
        QString entryError;
        QString expectedError;
        const QByteArray fromEntry = streamedArchive(entryReader.makeObjectsFromArchiveData(c.text, &entryError));
        QByteArray expected;
        if (reference) {
            expected = streamedArchive(documentReader.makeObjectsFromArchive(*reference, &expectedError));
        } else {
            const QJsonDocument document = QJsonDocument::fromJson(c.text);
            if (document.isArray())
                expected = streamedArchive(documentReader.makeObjectsFromArrayOf(document.array(), &expectedError));
            else
                expected = streamedArchive({});
        }
        EXPECT_TRUE(fromEntry == expected) << c.name;
        if (reference || QJsonDocument::fromJson(c.text).isArray())
            EXPECT_EQ(entryError, expectedError) << c.name;
        else
            EXPECT_FALSE(entryError.isEmpty()) << c.name;
    }
}

// A source that fails part way stops every stretch; so does text shorter than its size said.
TEST_F(ArchivePartsTest, ASourceThatFailsLeavesTheTextToBeReadWhole)
{
    const QByteArray text = archive();
    for (const qint64 failAt : {qint64(0), text.size() / 2, text.size() - 10}) {
        const NodePlan::PositionedSource failing = [&](qint64 offset, char* buffer, qsizetype size) -> qsizetype {
            if (offset + size > failAt)
                return -1;
            std::memcpy(buffer, text.constData() + offset, size_t(size));
            return size;
        };
        EXPECT_FALSE(NodePlan::fromPositionedSource(failing, text.size(), model())) << failAt;
    }
    const QByteArray shorter = text.left(text.size() / 2);
    EXPECT_FALSE(NodePlan::fromPositionedSource(positioned(shorter), text.size(), model()));
}
