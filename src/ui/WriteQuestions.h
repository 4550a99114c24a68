#pragma once

#include "config/ConfigHistory.h"

#include <cstdint>
#include <functional>
#include <string>

#include <QString>
#include <QStringList>

class QWidget;

namespace dravik::ui {

// Shows what a write would change and asks whether to send it: true for «Записать». The window
// holds one so that tests can answer in place of the user.
using TWriteQuestion = std::function<bool(QWidget* parent, const QStringList& differences)>;

// Says why the copy of the controller's configuration was not kept and asks whether to write
// without one: true for yes.
using TNoCopyQuestion = std::function<bool(QWidget* parent, const QString& why)>;

// Says that the view holds a copy kept from another port than the one chosen and asks whether to
// write it there all the same: true for «Записать».
using TOtherPortQuestion = std::function<bool(QWidget* parent, const QString& text)>;

// Tells the user something that is neither a failure nor a question.
using TNotice = std::function<void(QWidget* parent, const QString& text)>;

// «Записать в контроллер?» over the differences, «Записать» the default, «Отмена» the escape.
bool AskWriteDifferences(QWidget* parent, const QStringList& differences);

// The reason, then «Записать без копии?»; «Нет» is the default, since the copy is the way back.
bool AskWriteWithoutCopy(QWidget* parent, const QString& why);

// The text, then «Записать её туда?»; «Отмена» is the default, since another controller may be
// behind the port.
bool AskWriteToOtherPort(QWidget* parent, const QString& text);

// What the other port's question says: where the copy came from, where the write would go, and
// how to put the copy back where it came from instead. device: the chosen port's, "" if none.
QString OtherPortText(const TCopyOrigin& copy, int32_t port, const std::string& device);

void ShowNoticeBox(QWidget* parent, const QString& text);

// What a write that would change nothing says instead of writing.
QString AlreadyHeldText();

} // namespace dravik::ui
