#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QStyle>

namespace dravik::ui {

// The pale red under a value or a line that the write would refuse.
inline const QColor RefusedBackground{255, 200, 200};

// The text that says what is refused or wrong (the script's size line, an unreadable address).
inline const QColor ProblemColour{Qt::red};

// Tahoma 8 pt where the system has it, else the desktop's sans-serif font at 8 pt.
QFont UiFont();

// An icon of the desktop's theme, else Qt's standard one (made only then): nothing is drawn by
// hand.
QIcon ThemeIcon(const QString& name, QStyle::StandardPixmap fallback);

} // namespace dravik::ui
