#pragma once

#include <QPlainTextEdit>

namespace dravik::ui {

// The script editor. A paste or a drop is taken only while the editor's text stays within the
// bounds a loaded script has (TextFitsEditor): Qt's document would hold the window for seconds
// with a larger one. What fits is inserted as plain text, as Qt's own paste does, at half its
// cost: Qt builds a document of the text first and then copies it in.
class TScriptEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

signals:
    // A paste or a drop was refused, with the sentence that says why.
    void Refused(const QString& why);

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace dravik::ui
