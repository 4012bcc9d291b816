/*
 * Tests ViewWithBackground, which paints a board's background either as a palette colour or as a
 * picture named by the board, taken from the built-in artwork or from the pictures folder, and the
 * board view that relies on it. The fixture points the data folders at a temporary folder in SetUp
 * and clears that in TearDown, so pictures written by a test land in a private pictures folder;
 * shown() resizes the view, shows the board and grabs what was painted. Further tests check the
 * built-in artwork resource against its generator and the toolbar menu. The board view tests show
 * the background following backgroundChanged notices and clearing when the board is deleted.
 */
#include "BoardViewFixture.h"

#include "Pelorins/board/BackgroundArtwork.h"
#include "Pelorins/board/BoardColourPalette.h"
#include "Pelorins/board/ViewWithBackground.h"
#include "Pelorins/shell/ToolbarInfoMenu.h"
#include "PelorinsKit/model/NotificationName.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QSet>

// At global scope: the resource's initialiser is declared where this is called.
static void initArtwork()
{
    Q_INIT_RESOURCE(Backgrounds);
}

namespace {

// Two colours split across the middle: left and right halves, or top and bottom ones.
QImage halves(const QSize& size, Qt::Orientation split, const QColor& first, const QColor& second)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Horizontal splits by x into left and right halves, Vertical by y into top and
            // bottom; in a 100-wide image, columns 0 to 49 take the first colour.
            const bool inFirst = split == Qt::Horizontal ? x < size.width() / 2 : y < size.height() / 2;
            image.setPixelColor(x, y, inFirst ? first : second);
        }
    return image;
}

// A view showing a board of a store of its own, with the data folders in a temporary folder.
class ViewWithBackgroundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initArtwork();
        // The base folder must be set before the pictures folder is asked for, so that folder is
        // found or made inside the temporary one.
        DataFolders::setBaseFolderForTesting(data.path());
        pictures = *PictureFolders::picturesFolderURL();
        board = build.addBoard("Board");
    }
    // An empty path sets the data folders back to their usual place for the next test.
    void TearDown() override { DataFolders::setBaseFolderForTesting(QString()); }

    QImage shown(const QSize& size = QSize(300, 100))
    {
        view.resize(size);
        // showBackground reads the board on every call, so a test changes the board and calls
        // shown() again.
        view.showBackground(*board);
        return view.grab().toImage();
    }
    QString picture(const QString& name) const { return QDir(pictures).filePath(name); }

    QTemporaryDir data;
    QString pictures;
    TestStore store;
    StoreBuilder build {store.context()};
    Kanban* board = nullptr;
    // Declared last, so it is destroyed first, before the store that holds the board it showed.
    ViewWithBackground view {nullptr};
};

} // namespace

// Corners and centre must all match the palette entry: the colour has no border or gradient.
TEST_F(ViewWithBackgroundTest, TheColourFillsTheViewExactly)
{
    for (int colour : {0, 3, 5}) {
        board->setColour(colour);
        const QImage image = shown();
        EXPECT_FALSE(view.showsPicture());
        for (const QPoint& point : {QPoint(0, 0), QPoint(150, 50), QPoint(299, 99)})
            EXPECT_EQ(image.pixelColor(point), boardColourPalette().at(colour)) << colour;
    }
    // A number outside the palette, as an archive may bring, shows the first colour.
    for (int colour : {-1, 6, 300}) {
        board->setColour(colour);
        EXPECT_EQ(shown().pixelColor(150, 50), boardColourPalette().first()) << colour;
    }
}

TEST_F(ViewWithBackgroundTest, APictureCoversTheViewCentredAndCutAtTheOverflowingSides)
{
    // A square picture in a wide view is cut at the top and bottom: the view shows its middle
    // third, so the border between a top and a bottom half runs across the view's middle; in a
    // tall view the cut is at the sides.
    struct Case
    {
        QSize view;
        Qt::Orientation split;
        QPoint first;
        QPoint second;
    };
    // A 100×100 picture in a 300×100 view is scaled to 300×300 to cover it and centred, so view
    // rows show scaled rows 100 to 199; the split at scaled row 150 falls at view row 50, making
    // row 40 red and row 60 blue.
    const QList<Case> cases {
        {QSize(300, 100), Qt::Vertical, QPoint(150, 40), QPoint(150, 60)},
        {QSize(100, 300), Qt::Horizontal, QPoint(40, 150), QPoint(60, 150)},
    };
    for (const Case& c : cases) {
        // Each case writes over the same file name, so this also relies on a fresh read at each
        // show.
        ASSERT_TRUE(halves(QSize(100, 100), c.split, Qt::red, Qt::blue).save(picture("halves.png")));
        board->setBgImage("halves.png");
        const QImage image = shown(c.view);
        EXPECT_TRUE(view.showsPicture());
        EXPECT_EQ(image.pixelColor(c.first), QColor(Qt::red)) << c.view.width();
        EXPECT_EQ(image.pixelColor(c.second), QColor(Qt::blue)) << c.view.width();
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red)) << c.view.width();
        EXPECT_EQ(image.pixelColor(c.view.width() - 1, c.view.height() - 1), QColor(Qt::blue)) << c.view.width();
    }
}

TEST_F(ViewWithBackgroundTest, ANewFileOfTheSameNameIsShownOnTheNextShow)
{
    // Both halves get the same colour, which gives a plain square.
    ASSERT_TRUE(halves(QSize(40, 40), Qt::Vertical, Qt::red, Qt::red).save(picture("mine.png")));
    board->setBgImage("mine.png");
    EXPECT_EQ(shown().pixelColor(150, 50), QColor(Qt::red));
    ASSERT_TRUE(halves(QSize(40, 40), Qt::Vertical, Qt::green, Qt::green).save(picture("mine.png")));
    // The second show reads the file again instead of reusing the first picture.
    EXPECT_EQ(shown().pixelColor(150, 50), QColor(Qt::green));
}

TEST_F(ViewWithBackgroundTest, NamesThatAreNotAReadablePictureOfThePicturesFolderShowTheColour)
{
    // This file lies outside the pictures folder, reachable only through the symbolic link or a
    // path.
    const QString outside = data.filePath("outside.png");
    ASSERT_TRUE(halves(QSize(10, 10), Qt::Vertical, Qt::red, Qt::red).save(outside));
    ASSERT_TRUE(QFile::link(outside, picture("link.png")));
    QFile text(picture("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    ASSERT_TRUE(QDir(pictures).mkdir("folder.png"));

    // Colour 4 is what every rejected name must fall back to.
    board->setColour(4);
    // A relative path out of the folder, an absolute path, a path with a folder, a link pointing
    // out, a file that is no image, a folder, a missing file, built-in-style names that are not
    // built in, "." and "..".
    const QStringList names {"../outside.png", outside, "a/b", "link.png", "notes.png", "folder.png", "missing.png",
        "wlbackground19", "wlbackground00", ".", ".."};
    for (const QString& name : names) {
        board->setBgImage(name);
        ConsoleLog::Capture console;
        EXPECT_EQ(shown().pixelColor(150, 50), boardColourPalette().at(4)) << name.toStdString();
        EXPECT_FALSE(view.showsPicture()) << name.toStdString();
        // A name that simply names nothing is not worth a message.
        if (name == "missing.png" || name.startsWith("wlbackground")) {
            // Other rejected names may log a line; these must not.
            EXPECT_TRUE(console.lines().isEmpty()) << name.toStdString();
        }
    }
    // Showing the link left the file it points at in place.
    EXPECT_TRUE(QFile::exists(outside));
}

// Without a pictures folder (one that cannot be found or made) a custom picture cannot be looked
// for: the console says so, and the view keeps what it showed, colour or picture.
TEST_F(ViewWithBackgroundTest, WithoutAPicturesFolderACustomPictureLeavesTheViewAsItWas)
{
    // The view first shows colour 2, the state it is expected to keep.
    board->setColour(2);
    shown();
    Kanban* custom = build.addBoard("Custom");
    custom->setColour(4);
    custom->setBgImage("mine.png");
    // Where a file stands, no folder can be made.
    const QString blocked = data.filePath("blocked");
    // An ordinary file takes the place of the folder, so no data folder can be created below it
    // and the pictures folder cannot be found.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    DataFolders::setBaseFolderForTesting(blocked + QStringLiteral("/data"));
    ASSERT_FALSE(PictureFolders::picturesFolderURL());

    ConsoleLog::Capture console;
    // The custom board's colour 4 is not applied either; only a console line records the failure.
    view.showBackground(*custom);
    EXPECT_TRUE(console.lines().contains(QStringLiteral("could not load image ViewWithBackground")))
        << console.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(view.backgroundColour(), boardColourPalette().at(2));
    EXPECT_EQ(view.grab().toImage().pixelColor(150, 50), boardColourPalette().at(2));
}

TEST_F(ViewWithBackgroundTest, BuiltInPicturesAreShownByNameWithTheirMiddleInTheMiddle)
{
    board->setColour(0);
    board->setBgImage("wlbackground03");
    const QImage image = shown(QSize(320, 200));
    EXPECT_TRUE(view.showsPicture());
    const QImage picture(builtInBackground("wlbackground03")->picture);
    // At the centre, the covering crop and a plain stretch of the picture meet at the same point,
    // so the stretched picture's centre pixel is the expected colour, within 8 per channel for
    // scaling differences.
    const QColor middle
        = picture.scaled(320, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(160, 100);
    const QColor drawn = image.pixelColor(160, 100);
    EXPECT_NEAR(drawn.red(), middle.red(), 8);
    EXPECT_NEAR(drawn.green(), middle.green(), 8);
    EXPECT_NEAR(drawn.blue(), middle.blue(), 8);
}

// Walks every built-in picture by number, checking its paths, sizes, distinctness, total size and
// that its thumbnail matches what the generator paints.
TEST(BackgroundArtwork, EighteenDistinctPicturesWithThumbnailsMadeByTheGenerator)
{
    initArtwork();
    QSet<QByteArray> seen;
    qint64 bytes = 0;
    for (int number = 1; number <= BackgroundArtwork::pictureCount; ++number) {
        const QString name = BackgroundArtwork::pictureName(number);
        const std::optional<BuiltInBackground> background = builtInBackground(name);
        ASSERT_TRUE(background) << name.toStdString();
        EXPECT_EQ(background->thumbnail, QStringLiteral(":/images/%1thumb.png").arg(name));
        const QImage picture(background->picture);
        const QImage thumbnail(background->thumbnail);
        // Every picture must be at least 2560×1600.
        EXPECT_GE(picture.width(), 2560) << number;
        EXPECT_GE(picture.height(), 1600) << number;
        EXPECT_EQ(thumbnail.size(), BackgroundArtwork::thumbnailSize) << number;
        // Converting to one format before taking the bytes keeps pixel-identical thumbnails from
        // differing by format; the set then counts distinct thumbnails.
        const QImage small = thumbnail.convertToFormat(QImage::Format_RGB32);
        seen.insert(QByteArray(reinterpret_cast<const char*>(small.constBits()), small.sizeInBytes()));
        bytes += QFile(background->picture).size() + QFile(background->thumbnail).size();

        // The committed thumbnail is what the generator paints with the picture's seed.
        const QImage painted = BackgroundArtwork::paint(number, BackgroundArtwork::thumbnailSize);
        // The largest difference of any colour channel over all pixels, allowed to be at most 2.
        int largest = 0;
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x) {
                const QColor a = small.pixelColor(x, y), b = painted.pixelColor(x, y);
                largest = std::max({largest, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                    std::abs(a.blue() - b.blue())});
            }
        EXPECT_LE(largest, 2) << number;
    }
    EXPECT_EQ(seen.size(), BackgroundArtwork::pictureCount);
    // Pictures and thumbnails together may take at most 8 MiB.
    EXPECT_LE(bytes, 8 * 1024 * 1024);
    // Lookups are exact: a wrong number, a missing zero, a capital letter or an empty name finds
    // nothing.
    for (const char* name : {"wlbackground00", "wlbackground19", "wlbackground1", "Wlbackground01", ""})
        EXPECT_FALSE(builtInBackground(name)) << name;

    // The toolbar's background menu finds every thumbnail.
    ToolbarInfoMenu menu(nullptr);
    // The menu builds its background buttons when it is about to show.
    emit menu.aboutToShow();
    ASSERT_EQ(menu.backgroundImageButtons().size(), ToolbarInfoMenu::numberOfImages);
    for (QAbstractButton* button : menu.backgroundImageButtons())
        EXPECT_TRUE(button->isEnabled());
}

namespace {

class BoardViewBackground : public BoardViewFixture
{
protected:
    // Registers the artwork before any board view test shows a built-in picture.
    BoardViewBackground() { initArtwork(); }
};

} // namespace

TEST_F(BoardViewBackground, TheBoardViewShowsItsBoardsBackgroundWhenLoadedAndWhenItChanges)
{
    Kanban* kanban = boardWithCards("Home", {0});
    kanban->setColour(2);
    show(kanban);
    // The board view is a ViewWithBackground, so the cast reaches its background colour.
    EXPECT_EQ(static_cast<ViewWithBackground*>(board.get())->backgroundColour(), boardColourPalette().at(2));
    EXPECT_FALSE(board->showsPicture());

    kanban->setBgImage("wlbackground03");
    // Changing the name alone does not repaint; the backgroundChanged notice makes the view read
    // the board again.
    EXPECT_FALSE(board->showsPicture()) << "nothing changes before the notice";
    notices.post(NotificationName::backgroundChanged);
    EXPECT_TRUE(board->showsPicture());

    kanban->setBgImage(QString());
    kanban->setColour(5);
    notices.post(NotificationName::backgroundChanged);
    EXPECT_FALSE(board->showsPicture());
    EXPECT_EQ(board->backgroundColour(), boardColourPalette().at(5));
}

// A board gone while shown leaves an empty board area, without its colour or picture.
TEST_F(BoardViewBackground, TheAreaOfABoardGoneShowsNoBackground)
{
    // Runs once for a colour-only board and once for a board with a built-in picture.
    for (const QString& picture : {QString(), QStringLiteral("wlbackground03")}) {
        Kanban* kanban = boardWithCards("Gone", {1});
        kanban->setColour(2);
        kanban->setBgImage(picture);
        show(kanban);
        // The window colour before deletion is what the empty area must show afterwards.
        const QColor none = board->palette().color(QPalette::Window);
        ASSERT_EQ(board->showsPicture(), !picture.isEmpty());
        store.context().deleteObject(kanban);
        // Reloading after the delete finds no board, which clears the colour or picture.
        board->loadKanban();
        settle();
        EXPECT_FALSE(board->kanban());
        EXPECT_FALSE(board->showsPicture()) << picture.toStdString();
        EXPECT_EQ(board->backgroundColour(), none) << picture.toStdString();
        EXPECT_EQ(board->grab().toImage().pixelColor(board->width() / 2, board->height() / 2), none);
    }
}
