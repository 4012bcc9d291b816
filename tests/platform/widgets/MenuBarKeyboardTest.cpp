#include "Platform/widgets/MenuBarKeyboard.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// An Escape that closes a menu of the bar, opened by a click or from the keyboard, hands the
// keyboard back to the field that had it: the keys typed next reach the field, not the bar.
TEST(MenuBarKeyboard, AnEscapeClosingAMenuHandsTheKeyboardBack)
{
    const struct
    {
        const char* name;
        std::function<void(QMenuBar*, QAction*)> open;
    } ways[] {
        {"clicked open",
            [](QMenuBar* bar, QAction* title) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
            }},
        {"opened by Alt and its letter",
            [](QMenuBar*, QAction*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QMainWindow window;
        auto* field = new QLineEdit(&window);
        window.setCentralWidget(field);
        QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
        edit->addAction(QStringLiteral("Copy"));
        MenuBarKeyboard::install(window.menuBar());
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus(Qt::OtherFocusReason);

        way.open(window.menuBar(), edit->menuAction());
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activePopupWidget(), edit);
        QTest::keyClick(edit, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Q"));
        EXPECT_EQ(field->text(), QStringLiteral("Q"));
    }
}
