#pragma once

#include <QIcon>
#include <QList>
#include <QString>

namespace dravik::ui {

// An icon of square image files, one per side: `fileFormat` names the file of a side with "%1"
// (":/icons/%1x%1/apps/x.png"), `sides` lists them from the smallest up. Each file is decoded
// only when a size near it is first asked for, and the icon then draws as Qt's own icon of the
// same files would: the same file chosen for a size, scaled and greyed the same way.
QIcon SizedFilesIcon(const QString& fileFormat, const QList<int>& sides);

} // namespace dravik::ui
