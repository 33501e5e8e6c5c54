#include "GuiThread.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <QtDebug>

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
    return QMetaObject::invokeMethod(application, task, Qt::BlockingQueuedConnection);
}

}  // namespace notar2::dialogs
