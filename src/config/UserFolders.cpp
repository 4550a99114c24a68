#include "config/UserFolders.h"

#include "config/FilePath.h"
#include "config/FileQueries.h"

namespace dravik {
namespace {

const std::string FallbackSettingsName = "/dravik_conf.ini";
const char* const CurrentDirectory = ".";

} // namespace

std::string ChooseSettingsFile(const std::string& beside) {
    const std::string besideFolder = FolderOf(beside);
    const bool mayWrite = PathExists(beside)
                              ? MayWrite(beside)
                              : MayWrite(besideFolder.empty() ? CurrentDirectory : besideFolder);
    if (!beside.empty() && mayWrite) {
        return beside;
    }
    // A folder the system cannot name ("") leaves the file in the current directory.
    const std::string named = UserConfigFolder();
    const std::string folder = named.empty() ? CurrentDirectory : named;
    MakeFolders(folder, UserFolderMode); // when it fails, saving says "Unable to write"
    return folder + FallbackSettingsName;
}

std::string ChooseLogFolder(bool fromMenu) {
    if (!fromMenu && MayWrite(CurrentDirectory)) {
        return "";
    }
    std::string folder = UserStateFolder();
    MakeFolders(folder, UserFolderMode); // when it fails, opening the log then says nothing
    return folder;
}

} // namespace dravik
