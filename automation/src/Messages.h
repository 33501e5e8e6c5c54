// The server's messages: a message box captioned "Notar v2.0 Message" when a GUI is
// available, a line on standard error otherwise (script hosts without a display).
#pragma once

#include <string>

namespace notar2::automation {

void showMessage(const std::string& text);

}  // namespace notar2::automation
