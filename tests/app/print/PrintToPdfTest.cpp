#include "Pelorins/print/DialogPrintPanelPresenter.h"
#include "Pelorins/print/PrintJob.h"
#include "Pelorins/print/PrintPreviewViewController.h"
#include "Pelorins/print/PrintSplitViewController.h"
#include "Pelorins/print/PrintableItemCellView.h"
#include "Pelorins/print/PrintedNotes.h"
#include "Pelorins/print/QtPrinterCatalog.h"
#include "Pelorins/print/TestPrintViewController.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/widgets/ScriptedAlertPresenter.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/PrintFixture.h"
#include "support/QStringPrinting.h"
#include "support/QtWarningCatcher.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Prints boards through the print window to PDF files in a temporary folder, and reads the
// pages back with poppler's tools.
class PrintToPdf : public PrintFixture
{
protected:
    PrintServices services() { return {*info, panels, printPanels, alerts}; }

    // "board.pdf" in the test's folder, holding "the earlier file"; empty when it cannot be written.
    QString earlierFile()
    {
        const QString path = folder.filePath("board.pdf");
        QFile earlier(path);
        if (!earlier.open(QIODevice::WriteOnly) || earlier.write("the earlier file") < 0)
            return QString();
        return path;
    }

    ListItem* addNote(int stageIndex, const QString& text)
    {
        ListItem* card = builder.addCard(stage(stageIndex));
        card->setAttributedNotes(AttributedString(text, normalAttributes()));
        return card;
    }

    // Prints through the window to `name` in the folder, and waits for the pages; false when the
    // print failed.
    bool print(PrintSplitViewController& window, const QString& name)
    {
        panels.enqueueSaveAnswer(folder.filePath(name));
        return printed(window);
    }
    bool printed(PrintSplitViewController& window)
    {
        std::optional<bool> ended;
        const QMetaObject::Connection finished = QObject::connect(
            &window, &PrintSplitViewController::printFinished, [&](bool whole) { ended = whole; });
        if (window.print(*info)) {
            const QDeadlineTimer deadline(60000);
            while (!ended && !deadline.hasExpired())
                QTest::qWait(5);
        }
        QObject::disconnect(finished);
        return ended.value_or(false);
    }

    static int pageCount(const QString& pdf)
    {
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run("pdfinfo", {pdf}));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    static QString pageSize(const QString& pdf)
    {
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("Page size:\\s+(\\S+ x \\S+) pts")).match(run("pdfinfo", {pdf}));
        return match.captured(1);
    }
    static QString pageText(const QString& pdf, int page)
    {
        return run("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    }

    QTemporaryDir folder;
    ScriptedFilePanelPresenter panels;
    ScriptedPrintPanelPresenter printPanels;
    ScriptedAlertPresenter alerts;
    ConsoleLog::Capture console;
};

} // namespace

TEST_F(PrintToPdf, WritesThePreviewsPagesInOrder)
{
    makeBoard({"Ideas", "Doing", "Checked"});
    QHash<ListItem*, QString> texts;
    // Two pages down each stage: 20 cards of two lines.
    for (int s = 0; s < 3; ++s) {
        for (int c = 0; c < 20; ++c) {
            const QString key = QStringLiteral("K%1x%2q").arg(s).arg(c);
            texts.insert(addNote(s, key + QStringLiteral(" with a few more words to wrap on a line")), key);
        }
    }
    std::unique_ptr<PrintSplitViewController> window(PrintSplitViewController::make(services(), board));
    const PrintPreviewView& preview = *window->previewViewController()->previewView();
    ASSERT_GT(preview.pageCount(), 1);
    ASSERT_TRUE(print(*window, "board.pdf"));
    const QString pdf = folder.filePath("board.pdf");
    EXPECT_TRUE(console.contains("print operation did run: true"));
    EXPECT_EQ(panels.savePanels().last().allowedFileTypes, QStringList {"pdf"});
    EXPECT_EQ(pageCount(pdf), preview.pageCount());
    EXPECT_EQ(pageSize(pdf), QStringLiteral("612 x 792"));
    for (int number = 1; number <= preview.pageCount(); ++number) {
        SCOPED_TRACE(number);
        const QString text = pageText(pdf, number);
        const PrintablePageBox& page = *preview.page(number);
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1").arg(number)));
        for (KanbanColumn* column : page.headerColumns)
            EXPECT_TRUE(text.contains(column->title())) << column->title().toStdString();
        for (const PrintSlice& slice : preview.slicesOnPage(page))
            EXPECT_TRUE(text.contains(texts.value(slice.card))) << texts.value(slice.card).toStdString();
    }

    info->setOrientation(QPageLayout::Landscape);
    NotificationCenter::shared().post(NotificationName::PrintInfoChanged);
    ASSERT_TRUE(print(*window, "landscape.pdf"));
    EXPECT_EQ(pageSize(folder.filePath("landscape.pdf")), QStringLiteral("792 x 612"));
    EXPECT_EQ(pageCount(folder.filePath("landscape.pdf")), preview.pageCount());
}

TEST_F(PrintToPdf, ALongNoteSplitOverPagesLosesNoLine)
{
    makeBoard({"Long"});
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines.append(QStringLiteral("Line%1").arg(i, 2, 10, QLatin1Char('0')));
    addNote(0, lines.join(QLatin1Char('\n')));
    std::unique_ptr<PrintSplitViewController> window(PrintSplitViewController::make(services(), board));
    window->setItemScale(1.5);
    const int pages = window->previewViewController()->previewView()->pageCount();
    ASSERT_GE(pages, 2);
    ASSERT_TRUE(print(*window, "long.pdf"));
    QString all;
    for (int number = 1; number <= pages; ++number)
        all += pageText(folder.filePath("long.pdf"), number);
    for (const QString& line : lines)
        EXPECT_TRUE(all.contains(line)) << line.toStdString();
    EXPECT_TRUE(pageText(folder.filePath("long.pdf"), 1).contains("Line01"));
    EXPECT_FALSE(pageText(folder.filePath("long.pdf"), 1).contains("Line60"));
}

// A PDF holds a link's address for every piece of a line the link is drawn in: a short link stays
// one to follow, and one of an address longer than any browser takes prints as its text alone.
// An address of 200,000 characters over thousands of lines made a file of gigabytes.
TEST_F(PrintToPdf, AShortLinkIsOneToFollowAndAnOverlongOneOnlyText)
{
    makeBoard({"Links"});
    QString address = QStringLiteral("https://example.org/");
    for (int n = 1; address.size() < 40000; ++n)
        address += QStringLiteral("segment-%1/").arg(n);
    for (const QString& link : {QStringLiteral("https://example.org/short"), address}) {
        QVariantMap linked = normalAttributes();
        linked.insert(AttributeKey::link, QUrl(link));
        builder.addCard(stage(0))->setAttributedNotes(AttributedString(link, linked));
    }
    std::unique_ptr<PrintSplitViewController> window(PrintSplitViewController::make(services(), board));
    ASSERT_TRUE(print(*window, "links.pdf"));
    QFile pdf(folder.filePath("links.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.contains("/URI (https://example.org/short)"));
    EXPECT_FALSE(bytes.contains("segment-100/"));
    EXPECT_LT(bytes.size(), 1 << 20);
    QString text;
    for (int page = 1; page <= pageCount(pdf.fileName()); ++page)
        text += pageText(pdf.fileName(), page);
    EXPECT_TRUE(text.contains(QStringLiteral("example.org/segment-1/")));
}

// A card of many pages, of body lines with room between them, header lines without and a
// paragraph wrapped over many lines: each page takes up where the one before ended and ends
// between two lines, so every line is printed once and whole, clear of the page's footer.
TEST_F(PrintToPdf, ALongCardPrintsEachLineOnceAndWhole)
{
    makeBoard({"Long"});
    AttributedString notes;
    QStringList tokens;
    // Long enough to be laid out in parts, each page drawing only those it shows.
    for (int i = 1; i <= 1500; ++i) {
        const QString token = QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0'));
        tokens.append(token);
        notes.append(AttributedString(token + QLatin1Char('\n'), i % 7 == 0 ? headerAttributes() : normalAttributes()));
        if (i == 150) {
            QStringList words;
            for (int w = 1; w <= 300; ++w)
                words.append(QStringLiteral("W%1").arg(w, 3, 10, QLatin1Char('0')));
            tokens.append(words);
            notes.append(AttributedString(words.join(QLatin1Char(' ')) + QLatin1Char('\n'), normalAttributes()));
        }
    }
    ListItem* card = builder.addCard(stage(0));
    card->setAttributedNotes(notes);
    std::unique_ptr<PrintSplitViewController> window(PrintSplitViewController::make(services(), board));
    const PrintPreviewView& preview = *window->previewViewController()->previewView();
    ASSERT_GT(preview.pageCount(), 4);
    ASSERT_GT(preview.notesMeasureOf(card)->parts().size(), 1);
    ASSERT_TRUE(print(*window, "long.pdf"));

    // Words with their boxes, page by page, in points from the top of the page.
    const QString boxes = run("pdftotext", {"-bbox", folder.filePath("long.pdf"), "-"});
    const QStringList pages = boxes.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1);
    ASSERT_EQ(pages.size(), preview.pageCount());
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    const QSet<QString> wanted(tokens.cbegin(), tokens.cend());
    QHash<QString, int> printed;
    for (int number = 1; number <= pages.size(); ++number) {
        const PrintablePageBox& page = *preview.page(number);
        const QRectF content = page.contentRect.translated(page.printableRect.topLeft());
        for (const QRegularExpressionMatch& match : word.globalMatch(pages.at(number - 1))) {
            const QString text = match.captured(5);
            if (!wanted.contains(text))
                continue;
            ++printed[text];
            EXPECT_GE(match.captured(2).toDouble(), content.top()) << text.toStdString() << " on page " << number;
            EXPECT_LE(match.captured(4).toDouble(), content.bottom()) << text.toStdString() << " on page " << number;
        }
    }
    for (const QString& token : tokens)
        EXPECT_EQ(printed.value(token), 1) << token.toStdString();

    // The text read back leaves out a line cut at a page's edge, though a sliver of it shows
    // there: each page's part of the card must also end at the foot of a line.
    const std::optional<PrintableItemCellView::NotesSource> source = PrintableItemCellView::notesSource(card);
    ASSERT_TRUE(source.has_value());
    // Laid out whole, the notes' lines lie where the parts measured put them.
    const QList<double> bottoms
        = PrintableItemCellView::measureNotes(*source, std::numeric_limits<int>::max()).lineBottoms();
    const QList<PrintSlice> slices = preview.slicesOf(card);
    ASSERT_EQ(slices.size(), preview.pageCount());
    for (qsizetype k = 1; k < slices.size(); ++k) {
        EXPECT_DOUBLE_EQ(slices.at(k).top, slices.at(k - 1).bottom) << "page " << k + 1;
        const double end = slices.at(k - 1).bottom / preview.itemScale();
        EXPECT_TRUE(std::any_of(
            bottoms.cbegin(), bottoms.cend(), [end](double bottom) { return std::abs(bottom - end) < 1e-6; }))
            << "page " << k << " ends at " << end;
    }
}

TEST_F(PrintToPdf, TheTestPrintIsOnePage)
{
    TestPrintViewController test(services());
    panels.enqueueSaveAnswer(folder.filePath("test"));
    ASSERT_TRUE(test.printTest());
    const QString pdf = folder.filePath("test.pdf");
    EXPECT_EQ(pageCount(pdf), 1);
    EXPECT_TRUE(pageText(pdf, 1).contains("Hello this is a test print"));
    EXPECT_TRUE(console.contains("rec for page called"));
}

// A PDF is written beside the file chosen and takes its place whole: while its pages are drawn the
// file there is the earlier one, as a kill then would leave it, and nothing is left beside it.
TEST_F(PrintToPdf, APdfTakesThePlaceOfTheFileChosenOnlyOnceWhole)
{
    const QString path = earlierFile();
    ASSERT_FALSE(path.isEmpty());

    PrintJob job(services(), nullptr);
    panels.enqueueSaveAnswer(path);
    QList<QByteArray> whileDrawn;
    ASSERT_TRUE(job.run(3, [&](QPainter& painter, int page) {
        painter.drawText(QPointF(72, 72), QStringLiteral("page %1").arg(page));
        QFile there(path);
        whileDrawn << (there.open(QIODevice::ReadOnly) ? there.readAll() : QByteArray("<none>"));
    }));
    EXPECT_EQ(whileDrawn, QList<QByteArray>(3, "the earlier file"));
    EXPECT_EQ(pageCount(path), 3);
    EXPECT_TRUE(pageText(path, 3).contains("page 3"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"board.pdf"});
}

// A long job draws its pages over many turns of the event loop, so that the window answers
// meanwhile; its progress shows, and Cancel leaves the file that was there and nothing beside it.
TEST_F(PrintToPdf, ALongJobAnswersBetweenPagesAndItsCancelKeepsTheEarlierFile)
{
    const QString path = earlierFile();
    ASSERT_FALSE(path.isEmpty());

    PrintJob job(services(), nullptr);
    std::optional<bool> ended;
    QObject::connect(&job, &PrintJob::finished, [&](bool printed) { ended = printed; });
    panels.enqueueSaveAnswer(path);
    constexpr int pages = 40;
    // A page slower than a turn's share: one page a turn.
    ASSERT_TRUE(job.start(pages, [](QPainter& painter, int page) {
        painter.drawText(QPointF(72, 72), QStringLiteral("page %1").arg(page));
        QThread::msleep(50);
    }));
    EXPECT_EQ(job.pagesDrawn(), 0) << "nothing drawn in the turn that began the job";
    int answered = 0;
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] { ++answered; });
    answering.start(0);
    while (!job.progress() && job.isRunning())
        QTest::qWait(5);
    ASSERT_NE(job.progress(), nullptr);
    EXPECT_TRUE(job.progress()->isVisible());
    EXPECT_LT(job.pagesDrawn(), pages);
    EXPECT_GE(answered, job.pagesDrawn() - 1) << "a turn for others between pages";

    auto* cancel = job.progress()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(ended.has_value());
    EXPECT_FALSE(*ended);
    EXPECT_FALSE(job.isRunning());
    EXPECT_LT(job.pagesDrawn(), pages);
    QFile there(path);
    ASSERT_TRUE(there.open(QIODevice::ReadOnly));
    EXPECT_EQ(there.readAll(), QByteArray("the earlier file"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"board.pdf"});
    EXPECT_TRUE(alerts.alerts().isEmpty()) << "a cancel is no failure";
}

// The pages printed are those the preview showed when printing began: a card edited meanwhile
// is laid out again once the job is over, and a window closed meanwhile prints nothing.
TEST_F(PrintToPdf, TheBoardChangedWhilePrintingIsLaidOutOnceTheJobEnds)
{
    makeBoard({"A"});
    ListItem* card = addNote(0, QStringLiteral("one line"));
    std::unique_ptr<PrintSplitViewController> window(PrintSplitViewController::make(services(), board));
    PrintPreviewView& preview = *window->previewViewController()->previewView();
    ASSERT_EQ(preview.pageCount(), 1);
    std::optional<bool> ended;
    QObject::connect(window.get(), &PrintSplitViewController::printFinished, [&](bool printed) { ended = printed; });
    panels.enqueueSaveAnswer(folder.filePath("board.pdf"));
    ASSERT_TRUE(window->print(*info));
    card->setAttributedNotes(AttributedString(QString(300, QLatin1Char('\n')), normalAttributes()));
    while (!ended)
        QTest::qWait(5);
    EXPECT_TRUE(*ended);
    EXPECT_EQ(pageCount(folder.filePath("board.pdf")), 1);
    EXPECT_TRUE(pageText(folder.filePath("board.pdf"), 1).contains("one line"));
    QTest::qWait(10);
    EXPECT_GT(preview.pageCount(), 1) << "the change is laid out once the job is over";

    console.clear();
    panels.enqueueSaveAnswer(folder.filePath("closed.pdf"));
    ASSERT_TRUE(window->print(*info));
    window.reset();
    EXPECT_EQ(console.lines().filter("print operation").last(), QStringLiteral("print operation did run: false"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"board.pdf"});
}

TEST_F(PrintToPdf, FailuresAndCancelsReportFalse)
{
    makeBoard({"A"});
    addNote(0, "one card");
    std::unique_ptr<PrintSplitViewController> window(PrintSplitViewController::make(services(), board));

    // Cancelling the save panel writes nothing and says nothing.
    EXPECT_FALSE(printed(*window));
    EXPECT_TRUE(alerts.alerts().isEmpty());
    EXPECT_EQ(console.lines().filter("print operation").last(), QStringLiteral("print operation did run: false"));

    // A folder that does not exist, and one where no file can be made: said before anything is
    // drawn, with nothing on the console.
    for (const QString& unwritable : {folder.filePath("missing/board.pdf"), QStringLiteral("/proc/out.pdf")}) {
        SCOPED_TRACE(unwritable.toStdString());
        const qsizetype before = alerts.alerts().size();
        const QtWarningCatcher painterWarnings(QStringLiteral("QPainter"));
        panels.enqueueSaveAnswer(unwritable);
        EXPECT_FALSE(printed(*window));
        ASSERT_EQ(alerts.alerts().size(), before + 1);
        EXPECT_TRUE(alerts.alerts().last().messageText.contains(unwritable));
        EXPECT_EQ(alerts.alerts().last().informativeText, QStringLiteral("Choose a folder you can write to."));
        EXPECT_EQ(painterWarnings.caught(), QStringList());
    }
    // A name longer than a folder takes (255 bytes here, an "é" counting two) says so.
    {
        panels.enqueueSaveAnswer(folder.filePath(QString(126, QChar(0xe9)) + QStringLiteral(".pdf")));
        EXPECT_FALSE(printed(*window));
        ASSERT_EQ(alerts.alerts().size(), 3);
        EXPECT_EQ(alerts.alerts().last().informativeText,
            QStringLiteral("Its name is longer than the folder allows. Choose a shorter name."));
    }

    // A printer that went away since it was chosen, with markup in its name.
    info->setPrinterName("<b>Gone</b>");
    EXPECT_FALSE(printed(*window));
    ASSERT_EQ(alerts.alerts().size(), 4);
    EXPECT_TRUE(alerts.alerts().last().messageText.contains("<b>Gone</b>"));

    // A real printer shows the print dialog first; cancelling it prints nothing.
    catalog.printers.append({"Office", {QPageSize(QPageSize::Letter)}, QPageSize(QPageSize::Letter), QMarginsF()});
    info->setPrinterName("Office");
    EXPECT_FALSE(printed(*window));
    EXPECT_EQ(printPanels.shown, 1);
    EXPECT_EQ(alerts.alerts().size(), 4);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList());
}

TEST_F(PrintToPdf, AnEmptyBoardHasNothingToPrint)
{
    makeBoard({"A", "B"});
    std::unique_ptr<PrintSplitViewController> window(PrintSplitViewController::make(services(), board));
    panels.enqueueSaveAnswer(folder.filePath("empty.pdf"));
    EXPECT_FALSE(printed(*window));
    EXPECT_EQ(panels.savePanels().size(), 0) << "no panel for nothing";
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("empty.pdf")));
}

// Run once more by ctest with CUPS_SERVER naming a socket that does not exist.
TEST_F(PrintToPdf, WithoutAPrintServerOnlySaveAsPdfIsListed)
{
    const QString server = qEnvironmentVariable("CUPS_SERVER");
    if (server.isEmpty() || QFileInfo::exists(server))
        GTEST_SKIP() << "needs CUPS_SERVER set to a socket that does not exist";
    const QtPrinterCatalog system;
    EXPECT_EQ(system.printerNames(), QStringList {"Save as PDF"});
    const PrintInfo first(system);
    EXPECT_EQ(first.printerName(), QStringLiteral("Save as PDF"));
    EXPECT_TRUE(
        first.paperName() == QPageSize(QPageSize::A4).key() || first.paperName() == QPageSize(QPageSize::Letter).key());
    EXPECT_EQ(first.imageablePageBounds(), QRectF(QPointF(0, 0), first.paperSize()));
}

// The desktop's print dialog, shown for a printer, offers no printing to a file of its own: that
// goes through Print Setup's Save as PDF and the program's own file panel.
TEST(DialogPrintPanelPresenter, TheDialogOffersNoFileOfItsOwn)
{
    QPrinter printer;
    bool checked = false;
    QTimer::singleShot(0, [&checked] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintToFile));
        checked = true;
        dialog->reject();
    });
    DialogPrintPanelPresenter panels;
    EXPECT_FALSE(panels.runPrintPanel(printer, nullptr));
    EXPECT_TRUE(checked);
}
