// An empty Qt main window, the reference for the window's start: its application made as
// dravik_conf's main makes it, and its first frame told by the same watcher. With `--text` the
// window shows one line of text, so that it pays what any window with text pays before its first
// frame: the desktop's fonts found and one line shaped and drawn.
#include "app/DisplayCheck.h"
#include "app/FirstFrame.h"

#include <cstring>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    const std::unique_ptr<QApplication> application = dravik::app::StartApplication(argc, argv);
    QMainWindow window;
    if (text) {
        window.setCentralWidget(new QLabel(QStringLiteral("Резервуары"))); // owned by the window
    }
    dravik::app::ReportFirstFrameWhenAsked(window);
    window.show();
    return QApplication::exec();
}
