/*
 * Records what the main window asks of a board pane, so a test can set what the pane reports and
 * then check what it was asked. Values the window sets are kept and handed back by the matching
 * getters. Calls that carry no value are only counted or logged in public fields. The root view is
 * built over the given router and returned by view().
 */
#pragma once

#include "Pelorins/board/BoardPane.h"
#include "Pelorins/common/ControllerIntegratedView.h"

#include <QPointer>
#include <QSet>
#include <optional>

class ActionRouter;
class BoardHost;

// A board pane that records what the main window asks of it.
class FakeBoardPane : public BoardPane
{
public:
    explicit FakeBoardPane(ActionRouter* router)
        : root(new ControllerIntegratedView(router))
    {
    }

    QWidget* view() override { return root; }
    Kanban* kanban() const override { return m_kanban; }
    void setKanban(Kanban* kanban) override { m_kanban = kanban; }
    void loadKanban() override { ++loads; }
    void setMainSplitViewController(BoardHost* controller) override { splitView = controller; }
    std::optional<QString> searchTerm() const override { return m_searchTerm; }
    void setSearchTerm(const std::optional<QString>& searchTerm) override { m_searchTerm = searchTerm; }
    std::optional<QList<Tag*>> tagFilter() const override { return m_tagFilter; }
    void setTagFilter(const std::optional<QList<Tag*>>& tagFilter) override
    {
        m_tagFilter = tagFilter;
        // A new tag filter adds to the same counter as reloadColumns, so a test reads either route
        // in one field.
        ++reloads;
    }
    void reloadColumns() override
    {
        ++reloads;
        // Keeps the search term as it stood when the columns were reloaded; setSearchTerm alone
        // leaves this field unchanged.
        appliedSearch = m_searchTerm;
    }
    bool viewAsMultiColumn() const override { return multiColumn; }
    void toggleColumnLayout() override
    {
        multiColumn = !multiColumn;
        ++layoutToggles;
    }
    int wholeBoardWidth() const override { return boardWidth; }
    qreal storedMagnification() const override { return magnification; }
    void setStoredMagnification(qreal value) override { magnification = value; }
    QSet<int> selectedSections() const override { return selected; }
    // Each call appends its (position, removing) pair in call order, and repeated calls are all
    // kept.
    void insertNewSection(int at, bool removing) override { inserted.append({at, removing}); }
    void jumpToBookmarkedSection(bool) override { ++jumps; }
    void showProjectSettings() override { }
    void paste() override { ++pastes; }

    // QPointer becomes null once the widget is deleted, so view() then returns null.
    QPointer<ControllerIntegratedView> root;
    BoardHost* splitView = nullptr;
    std::optional<QString> appliedSearch;
    int loads = 0;
    int reloads = 0;
    int layoutToggles = 0;
    int jumps = 0;
    int pastes = 0;
    // Starts in the multi-column layout, and each toggle flips it: after two toggles it is true
    // again, with layoutToggles at 2.
    bool multiColumn = true;
    qreal magnification = 1.0;
    int boardWidth = 0;
    QSet<int> selected;
    QList<std::pair<int, bool>> inserted;

private:
    Kanban* m_kanban = nullptr;
    std::optional<QString> m_searchTerm;
    std::optional<QList<Tag*>> m_tagFilter;
};
