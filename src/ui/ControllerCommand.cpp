#include "ui/ControllerCommand.h"

#include "base/Exception.h"
#include "protocol/ConfigTransfer.h"
#include "protocol/HistoryCopies.h"
#include "protocol/ScriptCodec.h"
#include "protocol/Terminal.h"

#include <utility>

namespace dravik::ui {

TControllerCommand::TControllerCommand(TCommandInput input, THandlers handlers)
    : Input(std::move(input)), Handlers(std::move(handlers)) {
    Thread = std::thread([this] { Run(); });
}

TControllerCommand::~TControllerCommand() {
    Cancel();
    if (Thread.joinable()) {
        Thread.join();
    }
}

void TControllerCommand::Run() {
    try {
        // Only a write keeps a copy before it sends; none without a history folder.
        TTerminal terminal(
            {.Port = Input.Port,
             .Resolver = Input.Resolver,
             .Cancellation = &Cancellation,
             .Progress = [this](const TTransferStep& step) { Report(step); },
             .KeepBefore = Input.History.empty()
                               ? TKeepBefore()
                               : KeepBeforeWritesIn(Input.History, Input.Port, Input.Resolver)});
        Transfer(terminal);
    } catch (...) {
        Error = std::current_exception();
    }
    // The queued call is what hands Config, Found and Error over: it is posted after both were set.
    QMetaObject::invokeMethod(
        this, [this] { Finish(); }, Qt::QueuedConnection);
}

void TControllerCommand::Transfer(TTerminal& terminal) {
    switch (Input.Kind) {
    case TCommandKind::Read:
        try {
            ReadConfig(terminal, Input.Config);
        } catch (const TScriptDecodeError&) {
            // The tanks and the lines before the fault are what the controller holds: kept too.
            KeepReadCopy(terminal);
            throw;
        }
        KeepReadCopy(terminal);
        break;
    case TCommandKind::Write:
        Found = WriteConfig(terminal, Input.Config);
        break;
    case TCommandKind::Compare: {
        TComparison found = CompareConfig(terminal, Input.Config);
        Found = std::move(found.Differences);
        Held = found.Held;
        break;
    }
    }
}

// A copy that cannot be kept does not undo the read: the window says so beside its outcome.
void TControllerCommand::KeepReadCopy(const TTerminal& terminal) {
    if (Input.History.empty()) {
        return;
    }
    try {
        dravik::KeepReadCopy(terminal, Input.History, Input.Config);
    } catch (const Exception& e) {
        CopyError = e.message();
    }
}

void TControllerCommand::Report(const TTransferStep& step) {
    QMetaObject::invokeMethod(
        this, [this, step] { Handlers.Progress(step); }, Qt::QueuedConnection);
}

void TControllerCommand::Finish() {
    Thread.join(); // it has nothing left to do but return
    Handlers.Finished();
}

} // namespace dravik::ui
