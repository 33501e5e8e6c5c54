// The modal-window driver of the test support, under the names the dialog tests use.
#pragma once

#include "qt/ModalDriver.h"

namespace notar2::dialogs::test {

using notar2::test::click;
using notar2::test::clickRow;
using notar2::test::ModalDriver;

}  // namespace notar2::dialogs::test
