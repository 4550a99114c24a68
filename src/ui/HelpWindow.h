#pragma once

#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace dravik::ui {

// «Справка»: the user's guide in Russian, compiled into the program so that it is there wherever
// the program is, with «О программе» (the version and the licence). A window of its own beside
// the main one, so that the user reads and works at once.
class THelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // The text of «О программе».
    static QString AboutText();

    QTextBrowser* tbGuide;
    QPushButton* btnAbout;

private:
    void ShowAbout();
};

} // namespace dravik::ui
