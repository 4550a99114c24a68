// One QApplication for the whole test program, on the offscreen platform so that the window
// runs for real without a display.
#include "support/TempFolder.h"
#include "ui/QtRussian.h"

#include <memory>

#include <QApplication>
#include <gtest/gtest.h>

namespace {

class QtApplication : public testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // A window made without the fixture still keeps its copies away from the user's own.
        State = std::make_unique<dravik::test::TTempFolder>();
        qputenv("XDG_STATE_HOME", State->Path.c_str());
        Application = std::make_unique<QApplication>(Argc, Argv);
        QApplication::setApplicationName(QStringLiteral("test_ui"));
        dravik::ui::UseRussianQtTexts(*Application); // as the program does
    }
    void TearDown() override {
        Application.reset();
        State.reset();
    }

private:
    int Argc = 1;
    char Name[8] = "test_ui";
    char* Argv[2] = {Name, nullptr};
    std::unique_ptr<QApplication> Application;
    std::unique_ptr<dravik::test::TTempFolder> State;
};

const testing::Environment* const Registered = testing::AddGlobalTestEnvironment(new QtApplication);

} // namespace
