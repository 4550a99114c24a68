#pragma once

#include <QIcon>
#include <QStyle>

namespace dravik::ui {

// The style's standard icon `which`, as QStyle::standardIcon gives it, with each of its image
// files decoded only when a size near it is first drawn.
QIcon StyleIcon(QStyle::StandardPixmap which);

} // namespace dravik::ui
