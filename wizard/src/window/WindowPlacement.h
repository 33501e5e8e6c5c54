// Places a top-level window in the middle of the screen it will appear on.
#pragma once

class QWidget;

namespace notar2::wizard {

void centreOnScreen(QWidget& window);

}  // namespace notar2::wizard
