#include "ui/ComparisonBox.h"

#include <QApplication>
#include <QMessageBox>

namespace dravik::ui {
namespace {

// A box grows with its lines: the first ones are shown, all of them under «Подробности».
constexpr qsizetype ShownDifferences = 12;

} // namespace

// Shows a modal box with a comparison's outcome: the text depends on whether the window's view or
// a history copy was compared, and long lists are cut short.
void ShowComparisonBox(QWidget* parent, const QStringList& differences, TComparedWith subject) {
    QMessageBox box(parent);
    box.setWindowTitle(QApplication::applicationName());
    const bool view = subject == TComparedWith::View;
    if (differences.isEmpty()) {
        box.setIcon(QMessageBox::Information);
        box.setText(view ? QStringLiteral("Контроллер хранит то же, что показано в окне.")
                         : QStringLiteral("Контроллер хранит то же, что и копия."));
    } else {
        box.setIcon(QMessageBox::Warning);
        box.setText(view ? QStringLiteral("Контроллер хранит не то, что показано в окне:")
                         : QStringLiteral("Контроллер хранит не то, что в копии:"));
        // For example, 15 differences show the first 12 and then "… и ещё 3", with all 15 under
        // the details.
        QStringList shown = differences.first(std::min(ShownDifferences, differences.size()));
        if (differences.size() > ShownDifferences) {
            shown.append(QStringLiteral("… и ещё %1").arg(differences.size() - ShownDifferences));
            // The details appear only when some lines were cut off.
            box.setDetailedText(differences.join('\n'));
        }
        box.setInformativeText(shown.join('\n'));
    }
    box.setStandardButtons(QMessageBox::Ok);
    // Blocks until the user closes the box.
    box.exec();
}

} // namespace dravik::ui
