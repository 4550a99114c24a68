#include "app/FirstFrame.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace dravik::app {
namespace {

const char* const FirstFrameVariable = "DRAVIK_CONF_FIRST_FRAME_FD";
constexpr char FrameLine[] = "first frame\n";

// Watches the window's paint events: the frame is drawn once the first paint event and what it
// set off (the backing store's flush) have been handled, which the zero timer after it waits for.
class TFirstFrameWatcher : public QObject {
public:
    TFirstFrameWatcher(QWidget& window, int fd) : QObject(&window), Fd(fd) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { Report(); });
        }
        return false;
    }

private:
    void Report() {
        // One line, whole or not at all, to a reader that may have gone: nothing to be done then.
        [[maybe_unused]] const ssize_t written = ::write(Fd, FrameLine, sizeof FrameLine - 1);
        ::close(Fd);
        deleteLater();
    }

    int Fd;
};

} // namespace

void ReportFirstFrameWhenAsked(QWidget& window) {
    const char* value = std::getenv(FirstFrameVariable);
    if (value == nullptr) {
        return;
    }
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || fd < 0) {
        return; // not a descriptor: nobody to tell
    }
    new TFirstFrameWatcher(window, static_cast<int>(fd)); // owned by the window
}

} // namespace dravik::app
