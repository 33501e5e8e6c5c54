// Plays the user of a modal window: the test sets up a driver, then makes the call that shows
// the window and blocks in its event loop; the driver finds the window from that loop and acts.
#pragma once

#include <QTimer>

#include <functional>

class QTreeWidget;
class QWidget;

namespace notar2::test {

class ModalDriver {
  public:
    // Runs `action` once, on the next modal window shown on this thread.  A window that the
    // action leaves open after a failed assertion is closed, so that the test goes on.
    explicit ModalDriver(std::function<void(QWidget* window)> action);

    bool ran() const { return ran_; }

  private:
    void poll();

    std::function<void(QWidget*)> action_;
    QTimer timer_;
    bool ran_ = false;
};

// Clicks the button named `name` in `window`, with the mouse.
void click(QWidget* window, const char* name);

// Clicks row `row` of `list`, with the mouse.
void clickRow(QTreeWidget* list, int row);

}  // namespace notar2::test
