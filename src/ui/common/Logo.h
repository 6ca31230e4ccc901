// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace tq {

// The logo drawn to fit box (aspect kept) at the given device pixel ratio: from the SVG where
// Qt SVG is built, else from the PNG the build made of it.
QPixmap logoPixmap(QSize box, qreal devicePixelRatio);
// The windows' icon: the same logo.
QIcon logoIcon();

} // namespace tq
