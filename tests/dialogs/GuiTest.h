// A test with a Qt application on the test's thread, made for the test and removed after it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

namespace notar2::dialogs::test {

class GuiTest : public testing::Test {
  private:
    // QApplication keeps references to argc and argv for its whole life.
    static inline int argc_ = 1;
    static inline char name_[] = "notar2_dialogs_tests";
    static inline char* argv_[] = {name_, nullptr};

    QApplication application_{argc_, argv_};
};

}  // namespace notar2::dialogs::test
