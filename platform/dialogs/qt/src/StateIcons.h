// The icons of the status lines' states: a check mark, a cross and a question mark.
#pragma once

#include <QPixmap>
#include <QString>

namespace notar2::dialogs {

// The name of the icon of `state` ("good", "bad" or "undetermined"), or an empty string for a
// state that has none.
QString stateIconName(int state);

// The icon of `state` at `size` pixels square; a null pixmap for a state that has none.
QPixmap stateIcon(int state, int size);

}  // namespace notar2::dialogs
