/*
 * Turns the outcome of a file replacement into message text. The failed step picks the pattern,
 * and the reason is either the system's text for the errno or the folder that must be writable.
 */
#include "config/SafeFile.h"

#include "base/Text.h"
#include "config/FileMessages.h"
#include "config/FilePath.h"
#include "config/FileQueries.h"

namespace dravik {
namespace {

constexpr const char* FolderMustBeWritable = "The folder \"%s\" must be writable for a safe save";

} // namespace

std::string ReplaceFailureReason(const TReplaceOutcome& outcome) {
    if (outcome.Failed == TReplaceStep::FolderLocked) {
        return Format(FolderMustBeWritable, Cp1251(SystemStyle(outcome.Folder)).c_str());
    }
    // Every other step gives the text for Error, the errno or the FileMessages.h reason.
    return FileReason(outcome.Error);
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
    const TReplaceOutcome outcome = TryReplaceFile(path, bytes);
    const char* pattern = nullptr;
    switch (outcome.Failed) {
    case TReplaceStep::Done:
        return;
    case TReplaceStep::OpenExisting:
        pattern = CannotOpenFile;
        break;
    case TReplaceStep::CreateNew:
        pattern = CannotCreateFile;
        break;
    case TReplaceStep::Write:
    // A locked folder is told as a write failure, and its reason names the folder instead of an
    // errno.
    case TReplaceStep::FolderLocked:
        pattern = CannotWriteFile;
        break;
    }
    Raise(Format(pattern, MessagePath(path).c_str(), ReplaceFailureReason(outcome).c_str()));
}

} // namespace dravik
