// One QApplication for the whole test program, on the offscreen platform so that the window
// runs for real without a display.
#include "support/TempFolder.h"
#include "ui/QtRussian.h"
#include "ui/UiLook.h"

#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <gtest/gtest.h>

namespace {

class QtApplication : public testing::Environment {
public:
    void SetUp() override {
        // A window made without the fixture still keeps its copies away from the user's own.
        State = std::make_unique<dravik::test::TTempFolder>();
        qputenv("XDG_STATE_HOME", State->Path.c_str());
        qputenv("QT_QPA_PLATFORM", Platform().c_str());
        Application = std::make_unique<QApplication>(Argc, Argv);
        QApplication::setApplicationName(QStringLiteral("test_ui"));
        dravik::ui::UseRussianQtTexts(*Application); // as the program does
        // The desktop the window was drawn for; WindowFitTest tries larger fonts.
        QApplication::setFont(dravik::ui::UiFont());
    }
    void TearDown() override {
        Application.reset();
        State.reset();
    }

private:
#ifdef DRAVIK_UI_SCALED
    // A desktop scaled by two, on a screen of 2560 × 1440 pixels: 1280 × 720 for the window.
    std::string Platform() const {
        const std::string screens = State->Path + "/screens.json";
        std::ofstream(screens) << R"({"screens": [{"name": "scaled", "x": 0, "y": 0, )"
                               << R"("width": 2560, "height": 1440, "logicalDpi": 96}]})";
        qputenv("QT_SCALE_FACTOR", "2");
        return "offscreen:configfile=" + screens;
    }
#else
    std::string Platform() const {
        return "offscreen";
    }
#endif

    int Argc = 1;
    char Name[8] = "test_ui";
    char* Argv[2] = {Name, nullptr};
    std::unique_ptr<QApplication> Application;
    std::unique_ptr<dravik::test::TTempFolder> State;
};

const testing::Environment* const Registered = testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
