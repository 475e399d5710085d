// Which window an alert belongs to, and an alert that stacks above it and
// gives the keyboard back to it.

#include "settings/AlertWindow.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace mosaro;

namespace {

// The flags tell the four kinds of window apart. The members have no parent, so each is a
// top-level window of its own.
struct Windows {
    QWidget grid{nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint};
    QWidget plain{nullptr, Qt::Window};
    QWidget panel{nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint};
    QWidget tip{nullptr, Qt::ToolTip};
};

TEST(AlertWindow, TheOwnerIsTheActiveWindowElseTheWindowInFront) {
    struct Case {
        const char* name;
        std::vector<QWidget Windows::*> shown;
        QWidget Windows::*active; // nullptr: none active
        QWidget Windows::*owner;  // nullptr: none
    };
    // Pointers to members so each case gets fresh windows.
    using W = Windows;
    const auto grid = &W::grid;
    const auto plain = &W::plain;
    const auto panel = &W::panel;
    const auto tip = &W::tip;
    // The order in shown is the order of the show calls, so the last one named was brought up
    // last. In the second case the plain window owns the alert although the panel has the
    // stay-on-top hint, and in the last case the active plain window goes before the grid.
    const Case cases[] = {
        {"the grid stays on top of everything", {plain, panel, grid}, nullptr, grid},
        {"a window before a panel", {panel, plain}, nullptr, plain},
        {"a panel alone", {panel}, nullptr, panel},
        {"a tool tip owns nothing", {tip}, nullptr, nullptr},
        {"nothing shown", {}, nullptr, nullptr},
        {"the active window first", {grid, plain}, plain, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Windows windows;
        for (QWidget Windows::*member : c.shown) {
            (windows.*member).show();
        }
        QCoreApplication::processEvents(); // the platform's activations arrive
        // This has to follow the event processing: an activation still on its way from a show call
        // would otherwise replace the one chosen here.
        QApplication::setActiveWindow(c.active ? &(windows.*c.active) : nullptr);
        EXPECT_EQ(AlertWindow::owner(), c.owner ? &(windows.*c.owner) : nullptr);
    }
}

TEST(AlertWindow, AnAlertStaysAboveItsOwnerAndHandsTheKeyboardBack) {
    for (const bool onTop : {true, false}) {
        SCOPED_TRACE(onTop);
        QWidget owner(nullptr, onTop ? Qt::Window | Qt::WindowStaysOnTopHint : Qt::Window);
        owner.show();
        // The box is a child of the owner and is also held by a unique_ptr. It is declared after
        // the owner, so it is destroyed first and takes itself off the owner's list of children,
        // and is not deleted twice.
        auto box = std::make_unique<QMessageBox>(&owner);
        QAbstractButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        AlertWindow::prepare(*box, ok, ok);
        box->show();
        EXPECT_EQ(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        // A top-level widget has no window handle until its native window is created, so the
        // transient parent can be checked only after show.
        ASSERT_TRUE(box->windowHandle());
        EXPECT_EQ(box->windowHandle()->transientParent(), owner.windowHandle());
        box->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));

        ok->click();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&owner)) << "the owner has the keyboard again";
    }
}

} // namespace
