/*
 * The constructor starts a 10 ms timer whose ticks are served by the modal window's own event
 * loop, and the first tick that finds a visible one hands it to the action.
 */
#include "ModalDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <utility>

namespace notar2::test {

ModalDriver::ModalDriver(std::function<void(QWidget*)> action) : action_(std::move(action)) {
    // Polled rather than waited for, since the window appears inside the call under test.
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

void ModalDriver::poll() {
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr || !window->isVisible()) {
        return;
    }
    // Stopped before the action runs: the action may spin the event loop itself, and another tick
    // would then run it a second time.
    timer_.stop();
    ran_ = true;
    action_(window);
    if (testing::Test::HasFailure() && window->isVisible()) {
        window->close();
    }
}

void click(QWidget* window, const char* name) {
    auto* button = window->findChild<QAbstractButton*>(QLatin1String(name));
    // A failed ASSERT returns from this helper alone, so the caller's action carries on; poll()
    // picks the failure up through HasFailure().
    ASSERT_NE(button, nullptr) << "no button " << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

void clickRow(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr) << "no row " << row;
    // visualItemRect() is in viewport coordinates, hence the click on the viewport and not on the
    // list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

}  // namespace notar2::test
