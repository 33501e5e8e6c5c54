#include "GuiThread.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <QtDebug>

#include <atomic>
#include <mutex>

namespace notar2::dialogs {

namespace {

// Held while this module owns the application, so that a second thread waits instead of
// making another one or posting to one that is about to go away.  Recursive, because a
// callback of an open window may show another window on the same thread.
std::recursive_mutex& ownApplicationMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Held by a thread whose task is on its way to the GUI thread, so that tasks from several
// threads cross one at a time.
std::mutex& crossingMutex() {
    static std::mutex mutex;
    return mutex;
}

// The task on its way to the GUI thread.  It crosses in this atomic, not inside Qt's queued
// call: Qt orders that call by locks of its own, which ThreadSanitizer cannot see as Qt is not
// built with it.  The atomic states the same order in our code: what the caller wrote before
// the task runs, and what the task wrote before the caller goes on.
std::atomic<const std::function<void()>*> crossingTask{nullptr};

void runWithOwnApplication(const std::function<void()>& task) {
    // QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "notar2";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    task();
}

}  // namespace

bool runOnGuiThread(const std::function<void()>& task) {
    {
        std::lock_guard<std::recursive_mutex> lock(ownApplicationMutex());
        if (QCoreApplication::instance() == nullptr) {
            runWithOwnApplication(task);
            return true;
        }
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (qobject_cast<QApplication*>(application) == nullptr) {
        qWarning("notar2: the application has no widgets, so no dialog can be shown");
        return false;
    }
    if (application->thread() == QThread::currentThread()) {
        task();
        return true;
    }
    const std::lock_guard<std::mutex> crossing(crossingMutex());
    crossingTask.store(&task, std::memory_order_release);
    const bool called = QMetaObject::invokeMethod(
        application,
        [] {
            if (const auto* crossed = crossingTask.load(std::memory_order_acquire)) {
                (*crossed)();
            }
            crossingTask.store(nullptr, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    // Also takes the task back when Qt dropped the call unrun, with the application gone.
    crossingTask.exchange(nullptr, std::memory_order_acquire);
    return called;
}

}  // namespace notar2::dialogs
