// Where the windows run: Qt widgets live on the thread of the application object, and the
// engine may call from any thread, in a process that may have no application at all.
#pragma once

#include <functional>

namespace notar2::dialogs {

// Runs `task` on the GUI thread and returns when it has finished:
//  - without a Qt application, on the calling thread, with an application made for the task;
//  - on the application's thread, directly;
//  - on any other thread, queued to the application's thread, whose event loop must run;
//    calls from several such threads take turns.
// Returns false, without running `task`, when the application cannot show widgets.
bool runOnGuiThread(const std::function<void()>& task);

}  // namespace notar2::dialogs
