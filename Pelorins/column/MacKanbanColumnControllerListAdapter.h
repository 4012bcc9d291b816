/*
 * Adapts the column controller to a sectioned list. The list's questions about sections, rows and
 * headers are answered from the controller's snapshot at the moment they are asked, so the list
 * sees whatever the snapshot holds then. Selection, key, click and keyboard-entry callbacks are
 * handed straight to the controller. Its only field is a reference to the column, so that column
 * has to outlive the adapter.
 */
#pragma once

#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/column/MacKanbanColumnControllerSnapshot.h"
#include "Platform/widgets/SectionedListViewDataSource.h"
#include "Platform/widgets/SectionedListViewDelegate.h"

// The column as its list sees it: the data source of its rows and headers, and the delegate
// that hears where the headers are.
class MacKanbanColumnController::ListAdapter : public SectionedListViewDataSource, public SectionedListViewDelegate
{
public:
    explicit ListAdapter(MacKanbanColumnController& column);

    int numberOfSections() const override { return int(m_column.snapshot().sections.size()); }
    int numberOfItems(int section) const override { return m_column.snapshot().numberOfItems(section); }
    QString itemKind(const IndexPath& path) const override;
    quint64 itemIdentity(const IndexPath& path) const override;
    QSize sizeForItem(const IndexPath& path, int) const override;
    std::optional<QSize> estimatedSizeForItem(const IndexPath& path, int) const override;
    QWidget* createItemWidget(const QString& kind) override;
    void configureItem(QWidget* widget, const IndexPath& path) override;

    QString accessibleName() const override;
    QAccessible::Role accessibleItemRole(const IndexPath& path) const override;
    QString accessibleItemName(const IndexPath& path) const override;
    QString accessibleItemDescription(const IndexPath& path) const override;
    QString accessibleItemText(const IndexPath& path) const override;
    QString accessibleHeaderName(int section) const override;

    QWidget* createHeaderWidget() override;
    void configureHeader(QWidget* widget, int section) override;
    void headerPlaced(int section, int top) override;

    // Proposals pass through the column, which under Shift widens or shrinks them into a range
    // from its anchor before the list applies them.
    QSet<IndexPath> shouldSelectItems(const QSet<IndexPath>& proposed) override
    {
        return m_column.shouldSelectItems(proposed);
    }
    QSet<IndexPath> shouldDeselectItems(const QSet<IndexPath>& proposed) override
    {
        return m_column.shouldDeselectItems(proposed);
    }
    void didSelectItems(const QSet<IndexPath>& paths) override { m_column.didSelectItems(paths); }
    void emptySpacePressed() override { m_column.emptySpacePressed(); }
    void keyboardEntered() override { m_column.keyboardEntered(); }
    // A false return leaves the key to the list. moveByKey returns false for unhandled modifiers,
    // for other keys, and when the focus is neither a card in this list nor the list itself.
    bool keyPressed(const QKeyEvent& event) override { return m_column.moveByKey(event); }

    // A click on a card's notes edits them there; pressing and moving drags the card instead.
    void itemClicked(const IndexPath& path, const QPoint& viewportPoint) override;

private:
    // A section header's title and count, as shown.
    std::pair<QString, QString> headerTexts(int section) const;
    // Stage sections and day sections are filled differently. configureHeader picks between them
    // by whether the section has a stage.
    void fillStageHeader(ListItemHeaderCellView& header, int section, const Snapshot::Section& shown) const;
    void fillDayHeader(ListItemHeaderCellView& header, int section) const;

    // Not owned. It is the controller that this adapter speaks for.
    MacKanbanColumnController& m_column;
};
