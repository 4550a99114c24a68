#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;
class QTextBlock;

namespace dravik::ui {

// What a frame line of the traffic view means, shown as a tooltip while the mouse rests on the
// line: read from the line's own bytes, and for a received line from the request sent before it
// in the same block of the log. The lines keep their kind as the block's user state.
class TFrameTips : public QObject {
    Q_OBJECT

public:
    explicit TFrameTips(QPlainTextEdit& lines);

    // The meaning of a line, or an empty text for one that carries no bytes.
    static QString Meaning(const QTextBlock& line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit& Lines;
    QWidget* Viewport; // the view's, which shows the lines and takes the mouse
};

} // namespace dravik::ui
