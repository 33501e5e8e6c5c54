/*
 * Maps a status code to an icon name and loads that icon from the Qt resources, scaled on request.
 * An unknown state gives an empty name, which stateIcon turns into a null pixmap.
 */
#include "StateIcons.h"

#include <notar2/DialogModule.h>

namespace notar2::dialogs {

QString stateIconName(int state) {
    switch (state) {
        case NOTAR2_STATE_GOOD:
            return QStringLiteral("good");
        case NOTAR2_STATE_BAD:
            return QStringLiteral("bad");
        case NOTAR2_STATE_UNDETERMINED:
            return QStringLiteral("undetermined");
        default:
            return {};
    }
}

QPixmap stateIcon(int state, int size) {
    const QString name = stateIconName(state);
    if (name.isEmpty()) {
        return {};
    }
    // For example, "good" loads :/notar2/icons/good.png.
    QPixmap icon(QStringLiteral(":/notar2/icons/%1.png").arg(name));
    if (icon.width() != size) {
        icon = icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return icon;
}

}  // namespace notar2::dialogs
