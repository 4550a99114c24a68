#include "ui/WriteQuestions.h"

#include <algorithm>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace dravik::ui {
namespace {

// As the comparison's box: the first lines shown, all of them under «Подробности».
constexpr qsizetype ShownDifferences = 12;

void ListDifferences(QMessageBox& box, const QStringList& differences) {
    QStringList shown = differences.first(std::min(ShownDifferences, differences.size()));
    if (differences.size() > ShownDifferences) {
        shown.append(QStringLiteral("… и ещё %1").arg(differences.size() - ShownDifferences));
        box.setDetailedText(differences.join('\n'));
    }
    box.setInformativeText(shown.join('\n'));
}

} // namespace

bool AskWriteDifferences(QWidget* parent, const QStringList& differences) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                    QStringLiteral("Записать в контроллер?"), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("WriteQuestion"));
    ListDifferences(box, differences);
    QPushButton* write = box.addButton(QStringLiteral("Записать"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(write);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == write;
}

bool AskWriteWithoutCopy(QWidget* parent, const QString& why) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), why,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("NoCopyQuestion"));
    box.setInformativeText(QStringLiteral("Записать без копии?"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void ShowNoticeBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

QString AlreadyHeldText() {
    return QStringLiteral("Контроллер уже хранит эту конфигурацию.");
}

} // namespace dravik::ui
