/*
 * Builds a top-level preferences window that holds the due-date pane and closes on Escape. On its
 * first showing it is centred on the screen's free area. Later showings only bring the window
 * forward and give it focus.
 */
#include "Pelorins/shell/PreferenceWindowController.h"

#include "Pelorins/shell/DueDatePrefViewController.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "Platform/widgets/EscapeClosesWindow.h"
#include "Platform/widgets/WindowPlacement.h"

#include <QVBoxLayout>
#include <QWidget>

// The window is created without a parent, so the unique pointer alone owns it. The layout and the
// pane are its Qt children and are destroyed with it.
PreferenceWindowController::PreferenceWindowController(UserDefaults& defaults)
    : m_window(std::make_unique<QWidget>(nullptr, Qt::Window))
{
    m_window->setObjectName(QStringLiteral("preferencesWindow"));
    m_window->setWindowTitle(local(QStringLiteral("Preferences")));
    auto* layout = new QVBoxLayout(m_window.get());
    m_pane = new DueDatePrefViewController(defaults, m_window.get());
    layout->addWidget(m_pane);
    EscapeClosesWindow::install(*m_window);
}

PreferenceWindowController::~PreferenceWindowController() = default;

void PreferenceWindowController::showWindow()
{
    // Placement runs only on the first showing, so a window the user has moved keeps its place
    // when it is shown again.
    if (!m_loaded) {
        m_loaded = true;
        windowDidLoad();
    }
    // Shown, raised and activated, so an already open window behind others comes to the front with
    // focus.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void PreferenceWindowController::windowDidLoad()
{
    // The screen's area less the desktop's panels, so that the title bar is on screen too.
    if (const std::optional<QRect> screen = WindowPlacement::availableArea())
        WindowPlacement::setFrame(*m_window, centredFrame(*screen));
}

QRect PreferenceWindowController::centredFrame(const QRect& screenFrame)
{
    return WindowPlacement::centredFrame(screenFrame, QSize(windowWidth, windowHeight), screenFrame);
}
