// The windows are laid out in dialog units, which scale with the font the layouts were made
// for: one unit is 1.5 pixels across and 1.625 pixels down.
#pragma once

#include <QRect>
#include <QSize>
#include <QtGlobal>

namespace notar2::dialogs::units {

constexpr int across(int units) { return qRound(units * 1.5); }
constexpr int down(int units) { return qRound(units * 1.625); }

constexpr QSize size(int width, int height) { return {across(width), down(height)}; }

constexpr QRect rect(int x, int y, int width, int height) {
    return {across(x), down(y), across(width), down(height)};
}

}  // namespace notar2::dialogs::units
