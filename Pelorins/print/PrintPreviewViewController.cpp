/*
 * Shows a board's printed pages in a scroll area, or a centred message in their place when there
 * are none. A QStackedLayout holds both, and each pagesChanged signal from the preview picks which
 * one is shown. Setting a board first takes the delegate's item scale, then builds the pages, then
 * logs the canvas size and sets the magnification again. The class also logs sizes and print
 * results to the console.
 */
#include "Pelorins/print/PrintPreviewViewController.h"

#include "Pelorins/print/PrintInfoDelegate.h"
#include "Pelorins/print/PrintPreviewView.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "Platform/core/ConsoleLog.h"

#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QStackedLayout>
#include <cmath>

namespace {

// A number as a double reads: integral values keep ".0".
QString doubleDescription(double value)
{
    // 'g' with the shortest precision drops a trailing ".0". So 632 gives "632" and becomes
    // "632.0". "1e+20" has an 'e' and stays as it is, and infinities and NaN stay as they are.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// The preview view starts with no parent; setWidget below gives it to the scroll area.
PrintPreviewViewController::PrintPreviewViewController(PrintInfo& printInfo, QWidget* parent)
    : QWidget(parent)
    , m_scrollView(new QScrollArea(this))
    , m_previewView(new PrintPreviewView(printInfo))
    , m_emptyMessage(new QLabel(this))
    , m_shown(new QStackedLayout(this))
{
    // The scroll area is added first, so it is shown until the first pagesChanged signal.
    m_shown->addWidget(m_scrollView);
    m_shown->addWidget(m_emptyMessage);
    m_scrollView->setWidget(m_previewView);
    // The preview keeps its own size, so a canvas larger than the viewport scrolls rather than
    // being squeezed.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setAlignment(Qt::AlignCenter);
    m_scrollView->setBackgroundRole(QPalette::Mid);
    // It takes the keyboard to scroll the pages.
    m_scrollView->setAccessibleName(local(QStringLiteral("Print Preview")));
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    m_emptyMessage->setTextFormat(Qt::PlainText);
    m_emptyMessage->setMargin(24);
    m_emptyMessage->setBackgroundRole(QPalette::Mid);
    m_emptyMessage->setAutoFillBackground(true);
    QFont font = m_emptyMessage->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    m_emptyMessage->setFont(font);
    connect(m_previewView, &PrintPreviewView::pagesChanged, this, &PrintPreviewViewController::updateEmptyMessage);
}

Kanban* PrintPreviewViewController::kanban() const
{
    return m_previewView->kanban();
}

void PrintPreviewViewController::setKanban(Kanban* kanban)
{
    // Without a delegate, the view keeps whatever scale it already has when the pages are built.
    if (m_printInfoDelegate)
        m_previewView->setItemScale(m_printInfoDelegate->itemScale());
    m_previewView->setKanban(kanban);
    m_previewView->buildPages();
    fitDocumentSize();
}

void PrintPreviewViewController::fitDocumentSize()
{
    const QSizeF size = m_previewView->canvasSize();
    // The size is only logged. The magnification is then set to its own current value.
    ConsoleLog::write(QStringLiteral("sizeRequiredToFit is ") + sizeDescription(size));
    m_previewView->setMagnification(m_previewView->magnification());
}

void PrintPreviewViewController::updateEmptyMessage()
{
    const QString message = m_previewView->emptyMessage();
    m_emptyMessage->setText(message);
    // The cast gives the ternary a common type. An empty message means there are pages, so the
    // scroll area is shown.
    m_shown->setCurrentWidget(message.isEmpty() ? static_cast<QWidget*>(m_scrollView) : m_emptyMessage);
}

void PrintPreviewViewController::printOperationDidRun(bool success)
{
    ConsoleLog::write(
        QStringLiteral("print operation did run: ") + (success ? QStringLiteral("true") : QStringLiteral("false")));
}

QString PrintPreviewViewController::sizeDescription(QSizeF size)
{
    return QStringLiteral("(") + doubleDescription(size.width()) + QStringLiteral(", ")
        + doubleDescription(size.height()) + QStringLiteral(")");
}
