/*
 * Exercises an object graph built from a JSON model: the model's validation, layout hash and
 * lookup by version, then a context that inserts objects of registered classes, checks attribute
 * types, keeps relationship inverses in step, announces each change as a will and did pair,
 * deletes by rules, fetches, resolves object URIs and saves through will-save hooks. ContextTest
 * builds a context on the fixture's graphModel() and registers its classes before each test; its
 * card, column and label helpers insert objects by entity name and set their title or name.
 * NoticeLog listens to a context's change signals and keeps them in order so tests can compare
 * whole sequences.
 */
#include "ObjectGraphFixture.h"

#include "Platform/core/UndoManager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ObjectGraphFixture;

namespace {

// One change signal: before is true for objectWillChange and false for objectDidChange. The
// defaulted equality lets a test compare a whole log against an expected list.
struct Notice
{
    bool before;
    ManagedObject* object;
    KeyChange change;
    bool operator==(const Notice&) const = default;
};

// Records every change notice of a context in order.
struct NoticeLog
{
    QList<Notice> notices;
    // Will notices are appended with before true and did notices with false, in the order the
    // context emits them, so nesting of pairs shows in the list.
    explicit NoticeLog(ManagedObjectContext& context)
    {
        QObject::connect(
            &context, &ManagedObjectContext::objectWillChange, [this](ManagedObject* o, const KeyChange& c) {
                notices.append({true, o, c});
            });
        QObject::connect(
            &context, &ManagedObjectContext::objectDidChange, [this](ManagedObject* o, const KeyChange& c) {
                notices.append({false, o, c});
            });
    }
};

class ContextTest : public ::testing::Test
{
protected:
    // Declared before context, so it is initialised first and the context can be built from it.
    std::shared_ptr<const ManagedObjectModel> model = graphModel();
    ManagedObjectContext context {model};

    // Registers the fixture's classes on the fresh context, so inserts below get subclasses such
    // as Node for a Folder.
    void SetUp() override { registerClasses(context); }

    // Appending the new card to a column's ordered cards also sets the card's column through the
    // inverse; without a column the card has none.
    ManagedObject* card(const QString& title, ManagedObject* column = nullptr)
    {
        ManagedObject* card = context.insertNewObject(QStringLiteral("Card"));
        card->setValue(QStringLiteral("title"), title);
        if (column)
            column->addObject(QStringLiteral("cards"), card);
        return card;
    }
    ManagedObject* column(const QString& title)
    {
        ManagedObject* column = context.insertNewObject(QStringLiteral("Column"));
        column->setValue(QStringLiteral("title"), title);
        return column;
    }
    ManagedObject* label(const QString& name)
    {
        ManagedObject* label = context.insertNewObject(QStringLiteral("Label"));
        label->setValue(QStringLiteral("name"), name);
        return label;
    }
};

// Splices the given attributes and relationships into a Card beside a Column whose ordered cards
// name column as their inverse, so a valid Card must give a column relationship back to Column.
QByteArray modelWith(const QString& cardAttributes, const QString& cardRelationships = QString())
{
    return QStringLiteral(R"({"entities": [
        {"name": "Card", "attributes": [%1], "relationships": [%2]},
        {"name": "Column", "relationships": [
            {"name": "cards", "destination": "Card", "toMany": true, "ordered": true, "inverse": "column"}]}]})")
        .arg(cardAttributes, cardRelationships)
        .toUtf8();
}

} // namespace

TEST(ManagedObjectModel, RejectsModelsThatCannotDescribeAGraph)
{
    // The relationship that completes the inverse pair, reused by most cases so that each case
    // breaks one rule only.
    const QString column = QStringLiteral(R"({"name": "column", "destination": "Column", "inverse": "cards"})");
    const struct
    {
        const char* what;
        QByteArray json;
    } cases[] = {
        {"not JSON", "{"},
        {"no inverse", modelWith({}, R"({"name": "column", "destination": "Column"})")},
        {"inverse of another relationship",
            modelWith({}, column + R"(, {"name": "other", "destination": "Column", "inverse": "cards"})")},
        {"unknown type", modelWith(R"({"name": "a", "type": "colour"})", column)},
        {"default of the wrong type", modelWith(R"({"name": "a", "type": "integer16", "default": "x"})", column)},
        {"default out of range", modelWith(R"({"name": "a", "type": "integer16", "default": 40000})", column)},
        {"repeated name", modelWith(R"({"name": "column", "type": "string"})", column)},
        {"name unfit for a column", modelWith(R"({"name": "a b", "type": "string"})", column)},
        {"unknown destination", modelWith({}, R"({"name": "column", "destination": "Lane", "inverse": "cards"})")},
        {"ordered on both sides",
            R"({"entities": [{"name": "A", "relationships": [{"name": "b", "destination": "B", "toMany": true, "ordered": true, "inverse": "a"}]},
                          {"name": "B", "relationships": [{"name": "a", "destination": "A", "toMany": true, "ordered": true, "inverse": "b"}]}]})"},
        {"inheritance cycle", R"({"entities": [{"name": "A", "parent": "B"}, {"name": "B", "parent": "A"}]})"},
    };
    // Every case must be refused and must leave a message in error.
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(ManagedObjectModel::fromJson(c.json, QStringLiteral("V"), &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // A default that fits integer16 is accepted, showing the cases above fail for the rule they
    // name and not for the helper.
    EXPECT_TRUE(
        ManagedObjectModel::fromJson(modelWith(R"({"name": "a", "type": "integer16", "default": 7})", column), "V"));
}

// The hash must change with what is stored per column, a type or optionality, but not with a
// default, which only fills new objects.
TEST(ManagedObjectModel, LayoutHashFollowsTheStoredShapeOnly)
{
    const QString column = QStringLiteral(R"({"name": "column", "destination": "Column", "inverse": "cards"})");
    auto base = ManagedObjectModel::fromJson(modelWith(R"({"name": "a", "type": "integer16"})", column), "V1");
    auto otherDefault
        = ManagedObjectModel::fromJson(modelWith(R"({"name": "a", "type": "integer16", "default": 3})", column), "V2");
    auto otherType = ManagedObjectModel::fromJson(modelWith(R"({"name": "a", "type": "integer32"})", column), "V3");
    auto required = ManagedObjectModel::fromJson(
        modelWith(R"({"name": "a", "type": "integer16", "optional": false})", column), "V4");
    ASSERT_TRUE(base && otherDefault && otherType && required);
    EXPECT_EQ(base->layoutHash(), otherDefault->layoutHash());
    EXPECT_NE(base->layoutHash(), otherType->layoutHash());
    EXPECT_NE(base->layoutHash(), required->layoutHash());
    // A model differing only by a default takes store metadata carrying the base model's hash as
    // compatible.
    EXPECT_TRUE(
        otherDefault->isCompatibleWithStoreMetadata({{PersistentStoreCoordinator::LayoutHashKey, base->layoutHash()}}));
}

TEST(ManagedObjectModel, FindsVersionsByNamePreferringOmoFiles)
{
    QTemporaryDir folder;
    const QByteArray json = modelWith({}, R"({"name": "column", "destination": "Column", "inverse": "cards"})");
    // Only the .omo file gets a valid model; both .mom files hold just an empty JSON object.
    for (const QString& name : {QStringLiteral("M 2.mom"), QStringLiteral("M 2.omo"), QStringLiteral("M 3.mom")}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.endsWith(QLatin1String("omo")) ? json : QByteArray("{}"));
    }
    // With "M 2.mom" and "M 2.omo" both present, the lookup picks the .omo file; a version with no
    // file gives an empty path.
    EXPECT_TRUE(
        ManagedObjectModel::pathForVersion(folder.path(), QStringLiteral("M 2")).endsWith(QLatin1String("M 2.omo")));
    EXPECT_TRUE(ManagedObjectModel::pathForVersion(folder.path(), QStringLiteral("M 4")).isEmpty());
    auto model = ManagedObjectModel::fromVersion(folder.path(), QStringLiteral("M 2"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->versionName(), QStringLiteral("M 2"));
    QString error;
    // "M 3" exists only as a .mom holding an empty object, so loading fails and reports why.
    EXPECT_FALSE(ManagedObjectModel::fromVersion(folder.path(), QStringLiteral("M 3"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ContextTest, InsertGivesDefaultsRunsTheHookAndUsesTheNearestRegisteredClass)
{
    ManagedObject* folder = context.insertNewObject(QStringLiteral("Folder"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(dynamic_cast<Node*>(folder)) << "Folder has no class of its own and takes Node's";
    EXPECT_EQ(folder->value(QStringLiteral("expanded")), QVariant(true));
    EXPECT_EQ(folder->value(QStringLiteral("flag")), QVariant(false));
    EXPECT_TRUE(folder->stringValue(QStringLiteral("uid")).startsWith(QLatin1String("uid-")));
    EXPECT_TRUE(folder->isInserted());
    EXPECT_TRUE(context.hasChanges());

    // Node is abstract and cannot be inserted; an unknown entity name also gives null.
    EXPECT_FALSE(context.insertNewObject(QStringLiteral("Node"))) << "abstract";
    EXPECT_FALSE(context.insertNewObject(QStringLiteral("Nothing")));
    ManagedObject* card = context.insertNewObject(QStringLiteral("Card"));
    // Card has no registered class, so its object is a plain ManagedObject; integers read back as
    // qint64, and an attribute with no default reads invalid.
    EXPECT_EQ(typeid(*card), typeid(ManagedObject));
    EXPECT_EQ(card->value(QStringLiteral("count")), QVariant(qint64(0)));
    EXPECT_FALSE(card->value(QStringLiteral("title")).isValid());
}

TEST_F(ContextTest, SetValueAcceptsOnlyValuesOfTheAttributesType)
{
    ManagedObject* c = card(QStringLiteral("a"));
    // An instant with a nonzero millisecond part, so storing and reading it must keep
    // milliseconds.
    const QDateTime due = QDateTime::fromMSecsSinceEpoch(1700000000123);
    const struct
    {
        const char* key;
        QVariant value;
        bool accepted;
        QVariant stored;
    } cases[] = {
        {"title", QStringLiteral("b"), true, QStringLiteral("b")},
        {"title", 5, false, QStringLiteral("b")},
        {"title", QString(), true, QVariant()},
        {"count", 32767, true, qint64(32767)},
        {"count", 32768, false, qint64(32767)},
        {"count", 2.5, false, qint64(32767)},
        {"count", 3.0, true, qint64(3)},
        {"count", QStringLiteral("4"), false, qint64(3)},
        {"big", qint64(1) << 40, true, qint64(1) << 40},
        {"done", 1, true, true},
        {"done", QStringLiteral("yes"), false, true},
        {"weight", 2, true, 2.0},
        {"due", due, true, due},
        {"due", QDateTime(), false, due},
        {"notes", QByteArray("\x00\x01", 2), true, QByteArray("\x00\x01", 2)},
        {"events", QVariantList {QStringLiteral("e1")}, true, QStringList {QStringLiteral("e1")}},
        {"events", QVariantList {1}, false, QStringList {QStringLiteral("e1")}},
        {"column", QVariant(), false, QVariant()},
        {"nothing", 1, false, QVariant()},
    };
    // Rows run in order on one card, and stored is what a read gives after that row, so a refused
    // row shows the previous value kept: after 32768 is refused count still reads 32767, and 3.0
    // is taken as 3 while 2.5 is not.
    for (const auto& c2 : cases) {
        EXPECT_EQ(c->setValue(QString::fromLatin1(c2.key), c2.value), c2.accepted) << c2.key;
        EXPECT_EQ(c->value(QString::fromLatin1(c2.key)), c2.stored) << c2.key;
    }
}

TEST_F(ContextTest, ToOneAndOrderedToManyKeepEachOtherUp)
{
    ManagedObject* left = column(QStringLiteral("left"));
    ManagedObject* right = column(QStringLiteral("right"));
    ManagedObject* a = card(QStringLiteral("a"), left);
    ManagedObject* b = card(QStringLiteral("b"), left);
    ManagedObject* c = card(QStringLiteral("c"));

    // Setting the to-one side appends c at the end of left's ordered cards.
    EXPECT_TRUE(c->setObject(QStringLiteral("column"), left));
    EXPECT_EQ(names(left->objects(QStringLiteral("cards"))), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(right->insertObject(QStringLiteral("cards"), b, 0)) << "b leaves left for right";
    EXPECT_EQ(names(left->objects(QStringLiteral("cards"))), QStringList({"a", "c"}));
    EXPECT_EQ(b->object(QStringLiteral("column")), right);
    // Clearing the to-one side takes a out of left's list as well.
    EXPECT_TRUE(a->setObject(QStringLiteral("column"), nullptr));
    EXPECT_EQ(names(left->objects(QStringLiteral("cards"))), QStringList({"c"}));

    // Ordered-set rules: a present member is not inserted again; an index past the end appends.
    EXPECT_FALSE(right->insertObject(QStringLiteral("cards"), b, 5));
    // a has no column now, so an index far past the end appends it.
    EXPECT_TRUE(right->insertObject(QStringLiteral("cards"), a, 99));
    ManagedObject* d = card(QStringLiteral("d"));
    ManagedObject* e = card(QStringLiteral("e"));
    // right holds b then a; a is already a member and stays where it is, d goes in at 0 and e at
    // 3, giving d, b, a, e.
    EXPECT_TRUE(right->insertObjects(QStringLiteral("cards"), {d, a, e}, {0, 1, 3}));
    EXPECT_EQ(names(right->objects(QStringLiteral("cards"))), QStringList({"d", "b", "a", "e"}));
    EXPECT_TRUE(right->replaceObjectAtIndex(QStringLiteral("cards"), 1, c))
        << "c leaves left; b is left without column";
    EXPECT_EQ(names(right->objects(QStringLiteral("cards"))), QStringList({"d", "c", "a", "e"}));
    EXPECT_EQ(b->object(QStringLiteral("column")), nullptr);
    EXPECT_TRUE(left->objects(QStringLiteral("cards")).isEmpty());
    EXPECT_FALSE(right->replaceObjectAtIndex(QStringLiteral("cards"), 0, a)) << "a is already a member";
    // Indexes 0 and 3 are d and e; removed members lose their column.
    EXPECT_TRUE(right->removeObjectsAtIndexes(QStringLiteral("cards"), {0, 3}));
    EXPECT_EQ(names(right->objects(QStringLiteral("cards"))), QStringList({"c", "a"}));
    EXPECT_EQ(d->object(QStringLiteral("column")), nullptr);

    EXPECT_FALSE(right->setObject(QStringLiteral("board"), c)) << "wrong entity";
    EXPECT_FALSE(right->addObject(QStringLiteral("title"), c)) << "not a relationship";
}

TEST_F(ContextTest, APropertyKeyFindsItsPropertyWhereverEachEntityPlacesIt)
{
    // "cards" and "board" sit at other slots in a column than in a label, and a card has neither;
    // reads alternate so that each one starts from the slot the other entity left in the key.
    const ManagedObject::PropertyKey cards(QStringLiteral("cards"));
    const ManagedObject::PropertyKey board(QStringLiteral("board"));
    const ManagedObject::PropertyKey title(QStringLiteral("title"));
    const ManagedObject::PropertyKey expanded(QStringLiteral("expanded"));
    ManagedObject* todo = column(QStringLiteral("todo"));
    ManagedObject* a = card(QStringLiteral("a"), todo);
    ManagedObject* b = card(QStringLiteral("b"), todo);
    ManagedObject* urgent = label(QStringLiteral("urgent"));
    ASSERT_TRUE(urgent->addObject(QStringLiteral("cards"), b));
    ManagedObject* project = context.insertNewObject(QStringLiteral("Board"));
    ASSERT_TRUE(urgent->setObject(QStringLiteral("board"), project));
    ManagedObject* folder = context.insertNewObject(QStringLiteral("Folder"));

    // Two rounds make every read reuse keys that already went through both entities once.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(names(todo->objects(cards)), QStringList({"a", "b"}));
        EXPECT_EQ(urgent->objects(cards), QList<ManagedObject*>({b}));
        EXPECT_TRUE(a->objects(cards).isEmpty());
        EXPECT_EQ(urgent->object(board), project);
        EXPECT_EQ(todo->object(board), nullptr);
        // A to-one read of a to-many key gives null rather than a member.
        EXPECT_EQ(urgent->object(cards), nullptr) << "a to-many is no to-one";
        EXPECT_EQ(a->stringValue(title), QStringLiteral("a"));
        EXPECT_EQ(todo->stringValue(title), QStringLiteral("todo"));
        EXPECT_TRUE(folder->boolValue(expanded));
        EXPECT_FALSE(a->value(expanded).isValid());
    }

    NoticeLog log(context);
    EXPECT_TRUE(a->setValue(title, QStringLiteral("renamed")));
    EXPECT_EQ(a->value(QStringLiteral("title")), QStringLiteral("renamed"));
    // One accepted set gives exactly one will and one did notice.
    EXPECT_EQ(log.notices.size(), 2);
    EXPECT_EQ(log.notices.first().change, KeyChange::setting(QStringLiteral("title")));
    EXPECT_FALSE(a->setValue(expanded, true)) << "a card has no such attribute";
    EXPECT_FALSE(a->setValue(title, 7)) << "the attribute's type still rules";
    // Refused sets announce nothing, so the count stays at two.
    EXPECT_EQ(log.notices.size(), 2);
}

TEST_F(ContextTest, WholeSetReplacementFixesInversesOfLeavingAndJoiningMembers)
{
    ManagedObject* left = column(QStringLiteral("left"));
    ManagedObject* right = column(QStringLiteral("right"));
    ManagedObject* a = card(QStringLiteral("a"), left);
    ManagedObject* b = card(QStringLiteral("b"), left);
    ManagedObject* c = card(QStringLiteral("c"), right);
    ManagedObject* d = card(QStringLiteral("d"), right);

    // Given c, b, c: the duplicate is dropped, a leaves and loses its column, and c moves over
    // from right, which keeps only d.
    EXPECT_TRUE(left->setObjects(QStringLiteral("cards"), {c, b, c}));
    EXPECT_EQ(names(left->objects(QStringLiteral("cards"))), QStringList({"c", "b"})) << "duplicates dropped";
    EXPECT_EQ(a->object(QStringLiteral("column")), nullptr);
    EXPECT_EQ(c->object(QStringLiteral("column")), left);
    EXPECT_EQ(right->objects(QStringLiteral("cards")), QList<ManagedObject*>({d}));
}

// A few members put in one place among the kept ones are found without sets of either list;
// whatever else a setting does still goes the long way, to the same inverses.
TEST_F(ContextTest, MembersPutInOnePlaceJoinAsAnyOthers)
{
    // left starts with a, b and right with x, y; given is what setObjects receives, kept is left's
    // list afterwards.
    const struct
    {
        const char* name;
        QStringList given;
        QStringList kept;
    } cases[] = {
        {"at the head", {"x", "a", "b"}, {"x", "a", "b"}},
        {"between", {"a", "x", "y", "b"}, {"a", "x", "y", "b"}},
        {"at the end", {"a", "b", "x"}, {"a", "b", "x"}},
        {"given twice", {"x", "a", "x", "b"}, {"x", "a", "b"}},
        {"twice in one place", {"a", "x", "x", "b"}, {"a", "x", "b"}},
        {"a member again", {"a", "b", "a"}, {"a", "b"}},
        {"and others moved", {"b", "x", "a"}, {"b", "x", "a"}},
        {"and others leaving", {"x", "b"}, {"x", "b"}},
    };
    NoticeLog log(context);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManagedObject* left = column(QStringLiteral("left"));
        ManagedObject* right = column(QStringLiteral("right"));
        QHash<QString, ManagedObject*> cards;
        for (const char* name : {"a", "b"})
            cards.insert(QLatin1String(name), card(QLatin1String(name), left));
        for (const char* name : {"x", "y"})
            cards.insert(QLatin1String(name), card(QLatin1String(name), right));
        QList<ManagedObject*> given;
        for (const QString& name : c.given)
            given.append(cards.value(name));

        log.notices.clear();
        EXPECT_TRUE(left->setObjects(QStringLiteral("cards"), given));
        EXPECT_EQ(names(left->objects(QStringLiteral("cards"))), c.kept);
        for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
            // A kept card must be in left; any other card whose name sorts before x, that is a or
            // b, has left and has no column, while x and y stay in right.
            ManagedObject* home = c.kept.contains(it.key()) ? left : (it.key() < QStringLiteral("x") ? nullptr : right);
            EXPECT_EQ(it.value()->object(QStringLiteral("column")), home) << qPrintable(it.key());
            if (home) {
                EXPECT_TRUE(home->objects(QStringLiteral("cards")).contains(it.value())) << qPrintable(it.key());
            }
        }
        // Only a list that ends as a, b unchanged is silent; a member given again alone does not
        // count as a change.
        EXPECT_EQ(log.notices.isEmpty(), c.kept == QStringList({"a", "b"})) << "announced when it changes";
    }
}

TEST_F(ContextTest, OneToOneLeavesBothFormerPartners)
{
    ManagedObject* first = context.insertNewObject(QStringLiteral("Board"));
    ManagedObject* second = context.insertNewObject(QStringLiteral("Board"));
    ManagedObject* done1 = column(QStringLiteral("done1"));
    ManagedObject* done2 = column(QStringLiteral("done2"));
    first->setObject(QStringLiteral("doneColumn"), done1);
    second->setObject(QStringLiteral("doneColumn"), done2);

    // Both earlier pairs break: first's former partner done1 loses its board, and done2's former
    // partner second loses its column.
    EXPECT_TRUE(done2->setObject(QStringLiteral("doneBoard"), first));
    EXPECT_EQ(first->object(QStringLiteral("doneColumn")), done2);
    EXPECT_EQ(done1->object(QStringLiteral("doneBoard")), nullptr);
    EXPECT_EQ(second->object(QStringLiteral("doneColumn")), nullptr);
}

TEST_F(ContextTest, ManyToManyIsKeptUpFromEitherSide)
{
    ManagedObject* a = card(QStringLiteral("a"));
    ManagedObject* b = card(QStringLiteral("b"));
    ManagedObject* red = label(QStringLiteral("red"));
    ManagedObject* blue = label(QStringLiteral("blue"));

    // Setting a's labels adds a to each label's cards; adding b to red from the label side adds
    // red to b's labels.
    a->setObjects(QStringLiteral("labels"), {blue, red});
    red->addObject(QStringLiteral("cards"), b);
    EXPECT_EQ(names(a->objects(QStringLiteral("labels")), QStringLiteral("name")), QStringList({"blue", "red"}));
    EXPECT_EQ(QSet<ManagedObject*>(
                  red->objects(QStringLiteral("cards")).cbegin(), red->objects(QStringLiteral("cards")).cend()),
        QSet<ManagedObject*>({a, b}));
    EXPECT_EQ(b->objects(QStringLiteral("labels")), QList<ManagedObject*>({red}));
    // Removing from red's side takes red out of a's labels and leaves blue's link intact.
    red->removeObject(QStringLiteral("cards"), a);
    EXPECT_EQ(a->objects(QStringLiteral("labels")), QList<ManagedObject*>({blue}));
    EXPECT_EQ(blue->objects(QStringLiteral("cards")), QList<ManagedObject*>({a}));
}

// The bulk way of building new objects keeps the inverses setObjects keeps, announcing nothing.
TEST_F(ContextTest, FillingANewObjectsListKeepsItsMembersInversesQuietly)
{
    ManagedObject* left = column(QStringLiteral("left"));
    ManagedObject* right = column(QStringLiteral("right"));
    ManagedObject* a = card(QStringLiteral("a"));
    ManagedObject* c = card(QStringLiteral("c"), right);
    ManagedObject* red = label(QStringLiteral("red"));
    ManagedObject* blue = label(QStringLiteral("blue"));
    // The descriptions are taken from the entities themselves, as fillNewToMany expects the
    // relationship of the object being filled.
    const RelationshipDescription& cards = *left->entity()->relationship(QStringLiteral("cards"));
    const RelationshipDescription& labels = *a->entity()->relationship(QStringLiteral("labels"));
    red->addObject(QStringLiteral("cards"), c);
    NoticeLog log(context);

    // c was in right and moves to left quietly; right is left empty.
    EXPECT_TRUE(context.fillNewToMany(left, cards, {a, c}));
    // red already held c, so a is appended after it, giving c, a.
    EXPECT_TRUE(context.fillNewToMany(a, labels, {blue, red}));
    EXPECT_TRUE(log.notices.isEmpty());
    EXPECT_EQ(names(left->objects(QStringLiteral("cards"))), QStringList({"a", "c"}));
    EXPECT_EQ(a->object(QStringLiteral("column")), left);
    EXPECT_EQ(c->object(QStringLiteral("column")), left);
    EXPECT_TRUE(right->objects(QStringLiteral("cards")).isEmpty()) << "c left its former column";
    EXPECT_EQ(red->objects(QStringLiteral("cards")), QList<ManagedObject*>({c, a}));
    EXPECT_EQ(blue->objects(QStringLiteral("cards")), QList<ManagedObject*>({a}));

    // What does not fit changes nothing: a list already filled, a deleted member, another
    // entity's relationship of the same name.
    ManagedObject* gone = card(QStringLiteral("gone"));
    context.deleteObject(gone);
    // left is already filled, and gone is deleted, so both calls are refused; the second changes
    // nothing even for its fitting member a.
    EXPECT_FALSE(context.fillNewToMany(left, cards, {gone}));
    EXPECT_FALSE(context.fillNewToMany(right, cards, {a, gone}));
    EXPECT_TRUE(right->objects(QStringLiteral("cards")).isEmpty());
    EXPECT_EQ(a->object(QStringLiteral("column")), left);
    ManagedObject* green = label(QStringLiteral("green"));
    ManagedObject* b = card(QStringLiteral("b"));
    // cards here is Column's relationship, and green is a Label, whose own cards relationship has
    // the same name; the call is refused and b keeps no column.
    EXPECT_FALSE(context.fillNewToMany(green, cards, {b}));
    EXPECT_TRUE(green->objects(QStringLiteral("cards")).isEmpty());
    EXPECT_EQ(b->object(QStringLiteral("column")), nullptr);

    // A new member taken from a saved object is left to setObjects, which announces the change.
    ASSERT_TRUE(context.save());
    ManagedObject* moved = card(QStringLiteral("moved"), right);
    ManagedObject* fresh = column(QStringLiteral("fresh"));
    EXPECT_FALSE(context.fillNewToMany(fresh, cards, {moved}));
    EXPECT_EQ(moved->object(QStringLiteral("column")), right);
    EXPECT_TRUE(fresh->objects(QStringLiteral("cards")).isEmpty());
}

// Values set in bulk go straight into a new object, unannounced, and are saved like any other;
// anything else is refused and left to setValue.
TEST_F(ContextTest, SettingANewObjectsValueIsQuietAndRefusesWhatDoesNotFit)
{
    ManagedObject* a = card(QStringLiteral("a"));
    ManagedObject* c = column(QStringLiteral("c"));
    const AttributeDescription& count = *a->entity()->attribute(QStringLiteral("count"));
    const AttributeDescription& columnTitle = *c->entity()->attribute(QStringLiteral("title"));
    NoticeLog log(context);

    // The value goes in without any notice while the object is new.
    EXPECT_TRUE(context.setNewValue(a, count, 12));
    EXPECT_TRUE(log.notices.isEmpty());
    EXPECT_EQ(a->integerValue(QStringLiteral("count")), 12);
    EXPECT_FALSE(context.setNewValue(a, count, 70000)) << "beyond a 16-bit integer";
    EXPECT_FALSE(context.setNewValue(a, count, QStringLiteral("x")));
    // count belongs to a card but this title is Column's, so it is refused even though the value
    // is a string.
    EXPECT_FALSE(context.setNewValue(a, columnTitle, QStringLiteral("another entity's attribute")));
    EXPECT_EQ(a->integerValue(QStringLiteral("count")), 12);
    EXPECT_EQ(a->stringValue(QStringLiteral("title")), QStringLiteral("a"));

    ASSERT_TRUE(context.save());
    EXPECT_FALSE(context.setNewValue(a, count, 13)) << "a saved object may be shown";
    EXPECT_EQ(a->integerValue(QStringLiteral("count")), 12);
    ManagedObject* gone = card(QStringLiteral("gone"));
    context.deleteObject(gone);
    // A deleted new object is refused as well.
    EXPECT_FALSE(context.setNewValue(gone, count, 1));
}

TEST_F(ContextTest, ChangesAreAnnouncedInBalancedPairsWithKindsAndIndexes)
{
    ManagedObject* left = column(QStringLiteral("left"));
    ManagedObject* right = column(QStringLiteral("right"));
    ManagedObject* a = card(QStringLiteral("a"), left);
    ManagedObject* b = card(QStringLiteral("b"), left);
    card(QStringLiteral("c"), right);
    NoticeLog log(context);

    // The move nests its pairs: will on right, then b's column, then left's removal at b's former
    // index 1, and the did notices close them in reverse.
    right->insertObject(QStringLiteral("cards"), b, 1);
    const QList<Notice> move = {
        {true, right, KeyChange::insertion(QStringLiteral("cards"), {1})},
        {true, b, KeyChange::setting(QStringLiteral("column"))},
        {true, left, KeyChange::removal(QStringLiteral("cards"), {1})},
        {false, left, KeyChange::removal(QStringLiteral("cards"), {1})},
        {false, b, KeyChange::setting(QStringLiteral("column"))},
        {false, right, KeyChange::insertion(QStringLiteral("cards"), {1})},
    };
    EXPECT_EQ(log.notices, move);

    log.notices.clear();
    a->setValue(QStringLiteral("title"), QStringLiteral("A"));
    right->replaceObjectAtIndex(QStringLiteral("cards"), 0, a);
    // Two notices for the title, then eight for the replacement's nested pairs.
    ASSERT_EQ(log.notices.size(), 2 + 8);
    EXPECT_EQ(log.notices.at(0), (Notice {true, a, KeyChange::setting(QStringLiteral("title"))}));
    // The replacement's first will notice is right's own, at the replaced index 0.
    EXPECT_EQ(log.notices.at(2), (Notice {true, right, KeyChange::replacement(QStringLiteral("cards"), {0})}));
}

namespace {
// Announces derived keys around its "children", as a sidebar tree node does.
class AnnouncingNode : public ManagedObject
{
public:
    explicit AnnouncingNode(const Init& init)
        : ManagedObject(init)
    {
    }
    // Before a children change, announces childrenArray with the same kind and indexes and an
    // isLeaf setting, then the change itself; didChange keeps the same order, so each derived key
    // is opened and closed around the real one.
    void willChange(const KeyChange& change) override
    {
        if (change.key == QLatin1String("children")) {
            ManagedObject::willChange(change.withKey(QStringLiteral("childrenArray")));
            ManagedObject::willChange(KeyChange::setting(QStringLiteral("isLeaf")));
        }
        ManagedObject::willChange(change);
    }
    void didChange(const KeyChange& change) override
    {
        if (change.key == QLatin1String("children")) {
            ManagedObject::didChange(change.withKey(QStringLiteral("childrenArray")));
            ManagedObject::didChange(KeyChange::setting(QStringLiteral("isLeaf")));
        }
        ManagedObject::didChange(change);
    }
};
} // namespace

TEST_F(ContextTest, SubclassesAnnounceDerivedKeysAroundAChange)
{
    // Registering again for Node replaces the fixture's class, so the Folder inserted next is an
    // AnnouncingNode.
    context.registerClass<AnnouncingNode>(QStringLiteral("Node"));
    ManagedObject* folder = context.insertNewObject(QStringLiteral("Folder"));
    ManagedObject* board = context.insertNewObject(QStringLiteral("Board"));
    NoticeLog log(context);

    // Setting board's parent inserts board at index 0 of folder's children, which is what the
    // folder announces.
    board->setObject(QStringLiteral("parent"), folder);
    QStringList keys;
    for (const Notice& notice : std::as_const(log.notices))
        if (notice.object == folder)
            keys.append((notice.before ? "will " : "did ") + notice.change.key + " "
                + QString::number(notice.change.indexes.value(0, -1)));
    // isLeaf is a setting without indexes, so the read falls back to -1.
    EXPECT_EQ(keys,
        QStringList({"will childrenArray 0", "will isLeaf -1", "will children 0", "did childrenArray 0",
            "did isLeaf -1", "did children 0"}));
}

TEST_F(ContextTest, DeleteAppliesRulesAndLeavesAReadableTombstone)
{
    ManagedObject* board = context.insertNewObject(QStringLiteral("Board"));
    ManagedObject* stage = column(QStringLiteral("stage"));
    board->addObject(QStringLiteral("columns"), stage);
    ManagedObject* a = card(QStringLiteral("a"), stage);
    ManagedObject* b = card(QStringLiteral("b"), stage);
    ManagedObject* red = label(QStringLiteral("red"));
    board->addObject(QStringLiteral("labels"), red);
    ManagedObject* picture = context.insertNewObject(QStringLiteral("Picture"));
    picture->setValue(QStringLiteral("folder"), QStringLiteral("F"));
    a->addObject(QStringLiteral("labels"), red);
    a->addObject(QStringLiteral("pictures"), picture);
    ManagedObject* entry = context.insertNewObject(QStringLiteral("Entry"));
    a->addObject(QStringLiteral("history"), entry);

    // The card's history cascades, while its labels and pictures are only unlinked.
    context.deleteObject(a);
    EXPECT_TRUE(a->isDeleted());
    EXPECT_EQ(a->stringValue(QStringLiteral("title")), QStringLiteral("a")) << "tombstones keep their values";
    EXPECT_EQ(stage->objects(QStringLiteral("cards")), QList<ManagedObject*>({b}));
    EXPECT_TRUE(entry->isDeleted()) << "history cascades";
    EXPECT_FALSE(red->isDeleted()) << "labels stay";
    EXPECT_TRUE(red->objects(QStringLiteral("cards")).isEmpty());
    EXPECT_FALSE(picture->isDeleted()) << "pictures stay";
    EXPECT_TRUE(picture->objects(QStringLiteral("cards")).isEmpty());
    EXPECT_FALSE(a->setValue(QStringLiteral("title"), QStringLiteral("x")));
    EXPECT_FALSE(stage->addObject(QStringLiteral("cards"), a)) << "a tombstone cannot join a relationship";
    // Deleting a tombstone again is accepted and changes nothing the test checks.
    context.deleteObject(a);

    // Deleting the board cascades to its columns, their cards and its labels.
    context.deleteObject(board);
    for (ManagedObject* object : {board, stage, b, red})
        EXPECT_TRUE(object->isDeleted());
    // A fetch skips deleted objects even before a save.
    EXPECT_TRUE(context.fetch(FetchRequest(QStringLiteral("Card"))).isEmpty());
    EXPECT_EQ(context.insertedObjects(), QList<ManagedObject*>({picture})) << "the rest was never saved";
    EXPECT_TRUE(context.deletedObjects().isEmpty());
}

TEST_F(ContextTest, FetchSeesUnsavedObjectsFiltersSortsAndLimits)
{
    ManagedObject* folder = context.insertNewObject(QStringLiteral("Folder"));
    ManagedObject* board = context.insertNewObject(QStringLiteral("Board"));
    ManagedObject* red = label(QStringLiteral("red"));
    folder->setValue(QStringLiteral("name"), QStringLiteral("b"));
    board->setValue(QStringLiteral("name"), QStringLiteral("c"));
    red->setValue(QStringLiteral("name"), QStringLiteral("a"));
    // An object inserted and deleted before any save is not fetched.
    context.deleteObject(context.insertNewObject(QStringLiteral("Folder")));

    // Node's fetch includes its subentities Folder, Board and Label, in insertion order.
    EXPECT_EQ(context.fetch(FetchRequest(QStringLiteral("Node"))), QList<ManagedObject*>({folder, board, red}));
    FetchRequest request(QStringLiteral("Node"), [](const ManagedObject* o) { return o->stringValue("name") != "c"; });
    request.lessThan = [](const ManagedObject* x, const ManagedObject* y) {
        return x->stringValue("name") < y->stringValue("name");
    };
    // The filter drops name c, and the sort by name puts red (a) before folder (b).
    EXPECT_EQ(context.fetch(request), QList<ManagedObject*>({red, folder}));
    // The limit applies after sorting, so only red remains.
    request.fetchLimit = 1;
    EXPECT_EQ(context.fetch(request), QList<ManagedObject*>({red}));
    FetchRequest onlyFolders(QStringLiteral("Folder"));
    // With subentities off, only objects of exactly Folder match.
    onlyFolders.includesSubentities = false;
    EXPECT_EQ(context.fetch(onlyFolders), QList<ManagedObject*>({folder}));
    EXPECT_EQ(context.count(FetchRequest(QStringLiteral("Node"))), 3);
    QString error;
    EXPECT_TRUE(context.fetch(FetchRequest(QStringLiteral("Nothing")), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // fetchAs keeps only the results of class Label, here red.
    EXPECT_EQ(context.fetchAs<Label>(FetchRequest(QStringLiteral("Node"))).size(), 1);
}

TEST_F(ContextTest, EveryObjectHasItsOwnUriThatFindsItAgain)
{
    ManagedObject* a = card(QStringLiteral("a"));
    ManagedObject* b = card(QStringLiteral("b"));
    ManagedObject* c = column(QStringLiteral("c"));
    EXPECT_NE(a->objectIDURI(), b->objectIDURI());
    EXPECT_EQ(a->objectIDURI().scheme(), QStringLiteral("x-coredata"));
    // Every object, card or column, must resolve back through its own URI.
    for (ManagedObject* object : {a, b, c})
        EXPECT_EQ(context.objectForURI(object->objectIDURI()), object);
    ManagedObject* folder = context.insertNewObject(QStringLiteral("Folder"));
    // Swapping the entity in the path finds nothing, so the entity is part of what identifies an
    // object.
    EXPECT_EQ(context.objectForURI(QUrl(folder->objectIDURI().toString().replace("/Folder/", "/Board/"))), nullptr);
    ManagedObjectContext other(model);
    EXPECT_EQ(other.objectForURI(a->objectIDURI()), nullptr) << "another context, another store identifier";
    // A URL of another scheme finds nothing.
    EXPECT_EQ(context.objectForURI(QUrl(QStringLiteral("file:///etc/passwd"))), nullptr);
}

TEST_F(ContextTest, WillSaveHooksRunUntilNothingChanges)
{
    ManagedObject* a = card(QStringLiteral("a"));
    ManagedObject* red = label(QStringLiteral("red"));
    ManagedObject* blue = label(QStringLiteral("blue"));
    a->setObjects(QStringLiteral("labels"), {red, blue});
    ASSERT_TRUE(context.save());
    EXPECT_FALSE(context.hasChanges());

    // Taking the last card off a label makes it delete itself in its hook at the next save.
    a->removeObject(QStringLiteral("labels"), red);
    EXPECT_FALSE(red->isDeleted());
    ASSERT_TRUE(context.save());
    EXPECT_TRUE(red->isDeleted());
    EXPECT_FALSE(blue->isDeleted());

    // Deleting the card changes blue during the save; its hook then runs and deletes it.
    context.deleteObject(a);
    // Deleting a unlinks blue during the save; blue's hook then runs in the same save and deletes
    // it, leaving no changes.
    ASSERT_TRUE(context.save());
    EXPECT_TRUE(blue->isDeleted());
    EXPECT_FALSE(context.hasChanges());
}

namespace {
class RestlessCard : public ManagedObject
{
public:
    explicit RestlessCard(const Init& init)
        : ManagedObject(init)
    {
    }
    // Every call changes count, so the hooks never settle and the save must give up.
    void willSave() override { setValue(QStringLiteral("count"), integerValue(QStringLiteral("count")) + 1); }
};
} // namespace

TEST_F(ContextTest, SaveFailsWithoutLosingChangesWhenHooksNeverSettleOrValuesAreMissing)
{
    ManagedObject* entry = context.insertNewObject(QStringLiteral("Entry"));
    QString error;
    EXPECT_FALSE(context.save(&error)) << "an entry needs a date and a card";
    EXPECT_TRUE(error.contains(QLatin1String("date")) || error.contains(QLatin1String("card")));
    // The failed save keeps the entry as inserted, so it can be completed and saved.
    EXPECT_TRUE(entry->isInserted());
    entry->setValue(QStringLiteral("date"), QDateTime::currentDateTimeUtc());
    card(QStringLiteral("a"))->addObject(QStringLiteral("history"), entry);
    EXPECT_TRUE(context.save(&error)) << error.toStdString();

    // Registered after the first save, so only the new card r is a RestlessCard.
    context.registerClass<RestlessCard>(QStringLiteral("Card"));
    ManagedObject* restless = card(QStringLiteral("r"));
    EXPECT_FALSE(context.save(&error));
    // The save fails on the restless hooks, and r stays inserted.
    EXPECT_TRUE(restless->isInserted());
}

TEST(ManagedObjectContextLifetime, GoingAwayClearsItsUndoManagerFirst)
{
    UndoManager undoManager;
    auto context = std::make_unique<ManagedObjectContext>(graphModel());
    context->setUndoManager(&undoManager);
    ManagedObject* card = context->insertNewObject(QStringLiteral("Card"));
    undoManager.beginUndoGrouping();
    // The handler captures a raw pointer to an object of the context.
    undoManager.registerUndo(&undoManager, [card] { card->setValue(QStringLiteral("title"), QStringLiteral("x")); });
    undoManager.endUndoGrouping();
    ASSERT_TRUE(undoManager.canUndo());
    // Destroying the context clears the manager's actions, so the handler holding that pointer can
    // no longer be run.
    context.reset();
    EXPECT_FALSE(undoManager.canUndo());
}
