#include "ui/ConfigLoad.h"

#include "config/ConfigFile.h"
#include "config/FileContent.h"
#include "ui/ScriptEditorText.h"

#include <QThread>

namespace dravik::ui {

TConfigLoad::TConfigLoad(std::string path, QObject* parent)
    : QObject(parent), Path(std::move(path)) {
}

TConfigLoad::~TConfigLoad() {
    if (Thread != nullptr) {
        Thread->wait();
        delete Thread;
    }
}

void TConfigLoad::Start() {
    Thread = QThread::create([this] { Run(); });
    // The thread's end reaches this object queued, on its own thread: Result is complete then.
    connect(Thread, &QThread::finished, this, &TConfigLoad::Loaded);
    Thread->start();
}

void TConfigLoad::Run() {
    try {
        const std::string bytes = ReadFileContent(Path);
        Result.Config = ParseConfig(bytes);
        Result.Origin = CopyOrigin(bytes, Path);
        Result.Script = PrepareScript(Result.Config.Script);
    } catch (...) {
        Result.Failure = std::current_exception(); // shown by the window, as a failure of its own
    }
}

} // namespace dravik::ui
