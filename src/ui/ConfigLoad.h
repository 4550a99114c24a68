#pragma once

#include "config/ConfigHistory.h"
#include "config/TerminalConfig.h"
#include "ui/ScriptEditorText.h"

#include <exception>
#include <optional>
#include <string>

#include <QObject>

class QThread;

namespace dravik::ui {

// What a load hands the window: the record, and its script made ready for the window, or the
// failure that stopped it; for a copy the history kept, where it came from.
struct TLoadedConfig {
    TTerminalConfig Config;
    TPreparedScript Script;
    std::optional<TCopyOrigin> Origin;
    std::exception_ptr Failure;
};

// Reads, parses and fills a .cfg file on a thread of its own, and makes its script ready for the
// window there too: a file near the size bound takes seconds, which the window must not wait for.
// Destroying it waits for the load under way.
class TConfigLoad : public QObject {
    Q_OBJECT

public:
    TConfigLoad(std::string path, QObject* parent);
    ~TConfigLoad() override;
    TConfigLoad(const TConfigLoad&) = delete;
    TConfigLoad& operator=(const TConfigLoad&) = delete;

    void Start();
    // The outcome, once Loaded has come.
    TLoadedConfig TakeResult() { return std::move(Result); }

signals:
    // On the thread that made the load, when the outcome is ready.
    void Loaded();

private:
    void Run();

    std::string Path;
    TLoadedConfig Result;
    QThread* Thread = nullptr;
};

} // namespace dravik::ui
