#pragma once

#include <functional>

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

// Tells the user something that is neither a failure nor a question.
using TNotice = std::function<void(QWidget* parent, const QString& text)>;

// «Записать в контроллер?» over the differences, «Записать» the default, «Отмена» the escape.
bool AskWriteDifferences(QWidget* parent, const QStringList& differences);

// The reason, then «Записать без копии?»; «Нет» is the default, since the copy is the way back.
bool AskWriteWithoutCopy(QWidget* parent, const QString& why);

void ShowNoticeBox(QWidget* parent, const QString& text);

// What a write that would change nothing says instead of writing.
QString AlreadyHeldText();

} // namespace dravik::ui
