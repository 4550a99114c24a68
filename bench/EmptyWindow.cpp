// An empty Qt main window, the reference for the window's start: its application made as
// dravik_conf's main makes it, and its first frame told by the same watcher.
#include "app/DisplayCheck.h"
#include "app/FirstFrame.h"

#include <memory>

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    const std::unique_ptr<QApplication> application = dravik::app::StartApplication(argc, argv);
    QMainWindow window;
    dravik::app::ReportFirstFrameWhenAsked(window);
    window.show();
    return QApplication::exec();
}
