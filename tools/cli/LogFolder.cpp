#include "LogFolder.h"

#include "StandardStreams.h"
#include "base/Exception.h"
#include "base/SystemError.h"
#include "base/Text.h"
#include "config/UserFolders.h"
#include "link/LinkLog.h"
#include "link/LogFolderCheck.h"

#include <set>

namespace dravik::cli {
namespace {

constexpr const char* CannotWriteLogFolder = "Cannot write the log folder \"%s\". %s";

// Standard error hears once per file that a log is not kept or has stopped; the command goes on.
// The link log calls this one at a time, under its listener's lock.
void SayLogNotKept(const TLinkLogLine& line) {
    static std::set<std::string> said;
    if (line.Event == TLinkLogEvent::Line || line.Event == TLinkLogEvent::Off ||
        !said.insert(line.Path).second) {
        return;
    }
    Say(Cp1251("Журнал обмена не ведётся: ") + Cp1251(line.Path) + ": " + line.Text);
}

} // namespace

void ChooseLinkLogFolder(const std::optional<std::string>& folder) {
    SetLinkLogListener(SayLogNotKept);
    if (!folder) {
        SetLinkLogFolder(ChooseLogFolder(false));
        return;
    }
    if (const int fault = LinkLogFolderFault(*folder)) {
        throw Exception(Format(CannotWriteLogFolder, folder->c_str(), SystemText(fault).c_str()));
    }
    SetLinkLogFolder(*folder);
}

} // namespace dravik::cli
