/*
 * Asks, as modal message boxes, whether a write to the controller should go ahead, and builds the
 * texts these boxes and the notices show. Each Ask function parents a QMessageBox to the given
 * widget, runs it with exec and returns true only for the write choice. AskWriteDifferences keeps
 * a long list of changes short through ListDifferences. OtherPortText names both ports through
 * PortText. Writing is the default only over a list of differences; the no-copy and other-port
 * questions default to refusing.
 */
#include "ui/WriteQuestions.h"

#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

namespace dravik::ui {
namespace {

// As the comparison's box: the first lines shown, all of them under «Подробности».
constexpr qsizetype ShownDifferences = 12;

void ListDifferences(QMessageBox& box, const QStringList& differences) {
    // first() takes at most ShownDifferences lines: 5 differences show all 5; 20 show the first
    // 12, then «… и ещё 8». An empty list gives empty informative text.
    QStringList shown = differences.first(std::min(ShownDifferences, differences.size()));
    if (differences.size() > ShownDifferences) {
        shown.append(QStringLiteral("… и ещё %1").arg(differences.size() - ShownDifferences));
        // The details are set only when lines were cut, and they hold the whole list, not only the
        // lines that were left out.
        box.setDetailedText(differences.join('\n'));
    }
    box.setInformativeText(shown.join('\n'));
}

// "COM5 (/dev/ttyUSB0)", or "COM5" alone when the device is unknown.
QString PortText(int32_t port, const std::string& device) {
    const QString name = QStringLiteral("COM%1").arg(port);
    // With no device this is just "COM5"; otherwise decodeName turns the device path's bytes into
    // text in the local file-name encoding.
    return device.empty() ? name
                          : QStringLiteral("%1 (%2)").arg(name, QFile::decodeName(device.c_str()));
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
    // Escape presses «Отмена», so only a click on «Записать» or Enter on it as the default returns
    // true.
    return box.clickedButton() == write;
}

bool AskWriteWithoutCopy(QWidget* parent, const QString& why) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), why,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("NoCopyQuestion"));
    box.setInformativeText(QStringLiteral("Записать без копии?"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    // With standard buttons exec returns the button chosen; Escape gives No, so only an explicit
    // yes writes.
    return box.exec() == QMessageBox::Yes;
}

bool AskWriteToOtherPort(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text,
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("OtherPortQuestion"));
    box.setInformativeText(QStringLiteral("Записать её туда?"));
    QPushButton* write = box.addButton(QStringLiteral("Записать"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == write;
}

QString OtherPortText(const TCopyOrigin& copy, int32_t port, const std::string& device) {
    // The two-string arg fills %1 and %2; the second call fills %3. A copy from port 3 on
    // /dev/ttyUSB0 written to port 5 with no device reads «копия конфигурации COM3 (/dev/ttyUSB0),
    // а запись пойдёт в COM5 … выберите COM3».
    return QStringLiteral("В окне — копия конфигурации %1, а запись пойдёт в %2: там может быть "
                          "другой контроллер. Чтобы вернуть копию на место, выберите COM%3 в "
                          "«Связь» (Ctrl+P).")
        .arg(PortText(copy.Port, copy.Device), PortText(port, device))
        .arg(copy.Port);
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
