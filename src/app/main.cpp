// dravik_conf: the window with which a technician configures the tank-level controller.
#include "app/CommandAtExit.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/FileAtStart.h"
#include "app/FirstFrame.h"
#include "app/InterruptSignals.h"
#include "app/ProgramIcon.h"
#include "app/ReadAtStart.h"
#include "base/ProgramGuard.h"
#include "config/UserFolders.h"
#include "link/LinkLog.h"
#include "ui/ApplicationTitle.h"
#include "ui/ErrorGuard.h"
#include "ui/QtRussian.h"
#include "ui/UfmMain.h"

#include <csignal>
#include <cstdio>
#include <memory>

#include <QApplication>

namespace {

void SetUpApplication(QApplication& application) {
    dravik::ui::UseRussianQtTexts(application);
    QApplication::setApplicationName(
        dravik::ui::ApplicationTitle(QApplication::applicationFilePath()));
    // Matches the installed desktop entry, so the desktop shows its icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("dravik_conf"));
    QApplication::setWindowIcon(dravik::app::ProgramIcon());
}

// Runs the window until it closes. A signal closes it as the user's close does, without the
// question about a changed view, and the program then reports the signal's status.
int RunWindow(dravik::ui::TfmMain& window, int argc, char* argv[]) {
    using dravik::app::TInterruptSignals;
    int signalStatus = 0;
    TInterruptSignals interrupts;
    QObject::connect(&interrupts, &TInterruptSignals::Received, [&](int signal) {
        if (signalStatus != 0) {
            return; // the first signal is already ending the window
        }
        signalStatus = TInterruptSignals::ExitStatus(signal);
        QObject::connect(&window, &dravik::ui::TfmMain::Closed,
                         [&] { QApplication::exit(signalStatus); });
        window.CloseWithoutQuestion();
    });
    const dravik::app::TCommandAtExit commandAtExit(window);
    dravik::app::ReportFirstFrameWhenAsked(window);
    window.show();
    dravik::app::OpenFileAtStart(window, argc, argv);
    dravik::app::ReadAtStartWhenAsked(window);
    const int status = QApplication::exec();
    // The last window's close quits with 0 as well; the signal's status is the one to report.
    return signalStatus != 0 ? signalStatus : status;
}

int Main(int argc, char* argv[]) {
    signal(SIGXFSZ, SIG_IGN); // a write past the file-size limit fails with EFBIG instead
    if (const auto status = dravik::app::AnswerWithoutWindow(argc, argv)) {
        return *status;
    }
    if (const auto why = dravik::app::MissingDisplay(argc, argv)) {
        std::fprintf(stderr, "dravik_conf: %s\n", why->c_str());
        return EXIT_FAILURE;
    }
    dravik::SetLinkLogFolder(dravik::ChooseLogFolder(dravik::app::StartedFromMenu(argc, argv)));
    const std::unique_ptr<QApplication> application = dravik::app::StartApplication(argc, argv);
    SetUpApplication(*application);

    std::unique_ptr<dravik::ui::TfmMain> fmMain;
    if (!dravik::ui::Guarded([&] { fmMain = std::make_unique<dravik::ui::TfmMain>(); })) {
        return EXIT_FAILURE;
    }
    return RunWindow(*fmMain, argc, argv);
}

} // namespace

int main(int argc, char* argv[]) {
    // The window's own failures are shown by its error guard; this catches what comes before it.
    return dravik::RunProgram("dravik_conf", [&] { return Main(argc, argv); });
}
