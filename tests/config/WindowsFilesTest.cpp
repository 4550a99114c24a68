// The Windows side of the files, under Wine: the safe save, its failures, long and Cyrillic paths
// and the settings lock.
#include "config/ConfigHistory.h"
#include "config/FileContent.h"
#include "config/SafeFile.h"
#include "config/SettingsLock.h"
#include "config/UserFolders.h"
#include "platform/windows/base/WideText.h"
#include "platform/windows/base/Win32Files.h"
#include "platform/windows/config/UpperPath.h"
#include "support/Messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dravik {
namespace {

const std::string OldBytes = "[conn]\r\nport=3\r\n";
const std::string NewBytes = "[conn]\r\nport=7\r\n";

// Removes a folder and everything in it by the system's own calls, as the runtime's stop at 260
// characters.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    for (bool more = search != INVALID_HANDLE_VALUE; more; more = ::FindNextFileW(search, &found)) {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            RemoveTree(folder + L"\\" + name);
        } else {
            ::DeleteFileW((folder + L"\\" + name).c_str());
        }
    }
    ::FindClose(search);
    ::RemoveDirectoryW(folder.c_str());
}

// A fresh folder for one test, removed afterwards however long its paths grew.
class TFolder {
public:
    TFolder() {
        static int made = 0;
        do {
            Path = (std::filesystem::temp_directory_path() /
                    ("dravik-" + std::to_string(::GetCurrentProcessId()) + "-" +
                     std::to_string(made++)))
                       .generic_string();
        } while (!std::filesystem::create_directory(Path));
    }
    ~TFolder() { RemoveTree(SystemPath(Path)); }
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    std::string File(const std::string& name) const { return Path + "/" + name; }

    // The names in a folder of it, hidden ones included; listed by the system itself, as the
    // runtime's own listing stops at 260 characters.
    std::set<std::string> Names(const std::string& under = "") const {
        std::set<std::string> names;
        WIN32_FIND_DATAW found{};
        const std::wstring pattern = SystemPath(under.empty() ? Path : under) + L"\\*";
        const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
        for (bool more = search != INVALID_HANDLE_VALUE; more;
             more = ::FindNextFileW(search, &found)) {
            const std::string name = WideToUtf8(found.cFileName);
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        ::FindClose(search);
        return names;
    }

    std::string Path;
};

std::string Read(const std::string& path) {
    return ReadFileContent(path);
}

// "COM1.cfg", as a user may well name a port's configuration, is a device's name with an
// extension: only a "\\?\" path lets a file have it.
TEST(WindowsSafeFile, ReplacesOrCreatesTheFileAndLeavesNoTemporary) {
    for (const std::string name : {"dravik_conf.ini", "COM1.cfg"}) {
        for (const bool exists : {true, false}) {
            TFolder folder;
            const std::string path = folder.File(name);
            if (exists) {
                ReplaceFile(path, OldBytes);
            }
            ReplaceFile(path, NewBytes);
            EXPECT_EQ(Read(path), NewBytes) << name << exists;
            EXPECT_EQ(folder.Names(), std::set<std::string>{name}) << name << exists;
        }
    }
}

// A program reading the file, as this one reads, never makes a save fail.
TEST(WindowsSafeFile, ReplacesAFileAnotherProgramHasOpenToRead) {
    TFolder folder;
    const std::string path = folder.File("dravik_conf.ini");
    ReplaceFile(path, OldBytes);
    const HANDLE reader = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ReplaceFile(path, NewBytes);
    ::CloseHandle(reader);
    EXPECT_EQ(Read(path), NewBytes);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"dravik_conf.ini"});
}

// Fails one chosen call with a full disk, everything else going to the system.
class TFailingFiles : public Win32Files {
public:
    enum class TCall { Write, Flush, Replace, Create };
    explicit TFailingFiles(TCall call) : Call(call) {}

    BOOL Write(HANDLE file, const void* data, DWORD size, DWORD* written) override {
        return Call == TCall::Write ? Fail() : Win32Files::Write(file, data, size, written);
    }
    BOOL Flush(HANDLE file) override {
        return Call == TCall::Flush ? Fail() : Win32Files::Flush(file);
    }
    BOOL Replace(const wchar_t* replaced, const wchar_t* replacement,
                 const wchar_t* backup) override {
        return Call == TCall::Replace ? Fail() : Win32Files::Replace(replaced, replacement, backup);
    }
    // Only the temporary file is created with CREATE_NEW; the check of the old one opens it.
    HANDLE Create(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags) override {
        if (Call == TCall::Create && disposition == CREATE_NEW) {
            Fail();
            return INVALID_HANDLE_VALUE;
        }
        return Win32Files::Create(path, access, share, disposition, flags);
    }

private:
    static BOOL Fail() {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }

    TCall Call;
};

TEST(WindowsSafeFile, AFailedStepKeepsTheOldFileWholeAndLeavesNoTemporary) {
    using TCall = TFailingFiles::TCall;
    for (const TCall call : {TCall::Write, TCall::Flush, TCall::Replace, TCall::Create}) {
        TFolder folder;
        const std::string path = folder.File("tank.cfg");
        ReplaceFile(path, OldBytes);
        TFailingFiles files(call);
        TReplaceOutcome outcome;
        {
            const ScopedWin32Files useFiles(files);
            outcome = TryReplaceFile(path, NewBytes);
        }
        const int step = static_cast<int>(call);
        EXPECT_EQ(outcome.Failed, TReplaceStep::Write) << step;
        EXPECT_EQ(outcome.Error, ENOSPC) << step;
        EXPECT_EQ(Read(path), OldBytes) << step;
        EXPECT_EQ(folder.Names(), std::set<std::string>{"tank.cfg"}) << step;
    }
}

// A replace that stops halfway, as the system's does: with UNABLE_TO_MOVE_REPLACEMENT both files
// keep their names, with _2 the old one already has the backup's; the move tried then may fail
// with a full disk.
class THalfwayReplace : public Win32Files {
public:
    THalfwayReplace(DWORD error, bool moveFails) : Error(error), MoveFails(moveFails) {}

    BOOL Replace(const wchar_t* replaced, const wchar_t* /*replacement*/,
                 const wchar_t* backup) override {
        if (Error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            Win32Files::Move(replaced, backup, 0);
        }
        ::SetLastError(Error);
        return FALSE;
    }
    BOOL Move(const wchar_t* from, const wchar_t* to, DWORD flags) override {
        if (MoveFails && std::wstring_view(from).ends_with(L".tmp")) {
            ::SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        return Win32Files::Move(from, to, flags);
    }

private:
    DWORD Error;
    bool MoveFails;
};

TEST(WindowsSafeFile, AReplaceStoppedHalfwayLosesNeitherFile) {
    for (const DWORD error :
         {DWORD{ERROR_UNABLE_TO_MOVE_REPLACEMENT}, DWORD{ERROR_UNABLE_TO_MOVE_REPLACEMENT_2}}) {
        for (const bool moveFails : {false, true}) {
            TFolder folder;
            const std::string path = folder.File("tank.cfg");
            ReplaceFile(path, OldBytes);
            THalfwayReplace files(error, moveFails);
            TReplaceOutcome outcome;
            {
                const ScopedWin32Files useFiles(files);
                outcome = TryReplaceFile(path, NewBytes);
            }
            EXPECT_EQ(outcome.Error, moveFails ? ENOSPC : 0) << error << moveFails;
            EXPECT_EQ(Read(path), moveFails ? OldBytes : NewBytes) << error << moveFails;
            EXPECT_EQ(folder.Names(), std::set<std::string>{"tank.cfg"}) << error << moveFails;
        }
    }
}

TEST(WindowsSafeFile, RemovesOnlyTheTemporariesOfProcessesGone) {
    TFolder folder;
    const std::string gone = ".tank.cfg.4294967280.0.tmp"; // no process has that id
    const std::string running = ".tank.cfg." + std::to_string(::GetCurrentProcessId()) + ".99.tmp";
    ReplaceFile(folder.File(gone), "left by a crash");
    ReplaceFile(folder.File(running), "a save under way");
    ReplaceFile(folder.File("tank.cfg"), NewBytes);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"tank.cfg", running}));
}

// A symbolic link stays a link and the file it leads to takes the bytes.
TEST(WindowsSafeFile, ReplacesTheFileALinkLeadsTo) {
    TFolder folder;
    std::filesystem::create_directory(SystemPath(folder.File("real")));
    ReplaceFile(folder.File("real/tank.cfg"), OldBytes);
    const std::wstring link = SystemPath(folder.File("tank.cfg"));
    ::CreateSymbolicLinkW(link.c_str(), SystemPath(folder.File("real/tank.cfg")).c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const auto isLink = [&] {
        const DWORD attributes = ::GetFileAttributesW(link.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    };
    if (!isLink()) { // Wine says it made the link but does not; Windows wants a right for it
        GTEST_SKIP() << "no symbolic link could be made here";
    }
    ReplaceFile(folder.File("tank.cfg"), NewBytes);
    EXPECT_EQ(Read(folder.File("real/tank.cfg")), NewBytes);
    EXPECT_TRUE(isLink());
    EXPECT_EQ(folder.Names(folder.File("real")), std::set<std::string>{"tank.cfg"});
}

// The temporary file's name keeps only as much of a long name as fits a name's bound.
TEST(WindowsSafeFile, SavesAFileOfTheLongestName) {
    TFolder folder;
    const std::string name = std::string(246, 'n') + ".cfg";
    ReplaceFile(folder.File(name), OldBytes);
    ReplaceFile(folder.File(name), NewBytes);
    EXPECT_EQ(Read(folder.File(name)), NewBytes);
    EXPECT_EQ(folder.Names(), std::set<std::string>{name});
}

TEST(WindowsSafeFile, SavesAndReadsBackUnderCyrillicAndLongPaths) {
    TFolder folder;
    std::string deep = folder.File("Конфигурация");
    while (deep.size() < 300) {
        deep += "/" + std::string(40, 'd');
    }
    for (const std::string& where : {folder.File("Конфигурация"), deep}) {
        ASSERT_TRUE(MakeFolders(where, UserFolderMode)) << where;
        const std::string path = where + "/Резервуар №1.cfg";
        ReplaceFile(path, OldBytes);
        ReplaceFile(path, NewBytes);
        EXPECT_EQ(Read(path), NewBytes) << where.size();
        EXPECT_EQ(folder.Names(where).count("Резервуар №1.cfg"), 1U) << where.size();
    }
    EXPECT_GT(deep.size(), 260U);
}

// A folder's path has no final separator but at a drive's root, a name joins with one, and a
// device's name with an extension stays a file's name.
TEST(WindowsPaths, JoinWithOneSeparatorAndKeepADevicesNameAFiles) {
    EXPECT_EQ(SystemPath("C:/d/"), L"\\\\?\\C:\\d");
    EXPECT_EQ(SystemPath("C:/"), L"\\\\?\\C:\\");
    EXPECT_EQ(SystemPath("C:/d/COM1.cfg"), L"\\\\?\\C:\\d\\COM1.cfg");
    EXPECT_EQ(SystemPath("C:/d/./e/../f.ini"), L"\\\\?\\C:\\d\\f.ini");
    EXPECT_EQ(SystemChild(SystemPath("C:/"), L"a"), L"\\\\?\\C:\\a");
    EXPECT_EQ(SystemChild(SystemPath("C:/d/"), L"a"), L"\\\\?\\C:\\d\\a");
    // A name on a drive without a separator is in that drive's working folder, not a stream.
    EXPECT_EQ(SystemPath("C:COM1.cfg"), SystemChild(SystemPath("C:."), L"COM1.cfg"));
    EXPECT_EQ(UpperPath(L"\\\\?\\UNC\\srv\\share\\x"), "//srv/share/x");
    EXPECT_EQ(UpperPath(L"\\\\?\\C:\\d"), "C:/d");
}

// Records the folders made, each made at once, as if nothing existed: a share's server and name
// can be made by no one.
class TRecordedFolders : public Win32Files {
public:
    DWORD Attributes(const wchar_t* /*path*/) override {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    BOOL MakeFolder(const wchar_t* path) override {
        Made.emplace_back(path);
        return TRUE;
    }

    std::vector<std::wstring> Made;
};

TEST(WindowsUserFolders, MakeTheFoldersBelowADrivesOrAShareRoot) {
    const std::vector<std::wstring> onShare{L"\\\\?\\UNC\\srv\\share\\Roaming",
                                            L"\\\\?\\UNC\\srv\\share\\Roaming\\dravik_conf"};
    const std::vector<std::wstring> onDrive{L"\\\\?\\C:\\Roaming",
                                            L"\\\\?\\C:\\Roaming\\dravik_conf"};
    for (const auto& [path, made] :
         {std::pair{std::string("//srv/share/Roaming/dravik_conf"), onShare},
          std::pair{std::string("\\\\srv\\share\\Roaming\\dravik_conf\\"), onShare},
          std::pair{std::string("C:/Roaming/dravik_conf"), onDrive}}) {
        TRecordedFolders files;
        const ScopedWin32Files useFiles(files);
        EXPECT_TRUE(MakeFolders(path, UserFolderMode)) << path;
        EXPECT_EQ(files.Made, made) << path;
    }
}

// A message names the file as Windows programs write paths.
TEST(WindowsFileMessages, NameTheFileWithBackslashes) {
    TFolder folder;
    std::string shown = folder.File("missing.cfg");
    std::replace(shown.begin(), shown.end(), '/', '\\');
    const std::string message =
        test::MessageOf([&] { ReadFileContent(folder.File("missing.cfg")); });
    EXPECT_TRUE(message.starts_with("Cannot open file \"" + shown + "\". ")) << message;
}

// A profile under a Cyrillic user name, as %LOCALAPPDATA% often is: each copy is created under a
// free name, and the listing finds them all.
TEST(WindowsConfigHistory, KeepsAndListsCopiesUnderACyrillicFolder) {
    TFolder folder;
    const std::string history = folder.File("Иван/dravik_conf/history");
    const TTerminalConfig config;
    const std::string first = KeepInHistory(history, config, 3, "COM3", THistoryReason::Read);
    const std::string second =
        KeepInHistory(history, config, 3, "COM3", THistoryReason::BeforeWrite);
    EXPECT_NE(first, second);
    const std::vector<THistoryEntry> entries = ListHistory(history);
    ASSERT_EQ(entries.size(), 2U);
    for (const THistoryEntry& entry : entries) {
        EXPECT_EQ(entry.Port, 3);
        EXPECT_EQ(entry.Device, "COM3");
    }
    EXPECT_EQ(folder.Names(history).size(), 2U); // no temporary left
}

// The variable's folder as the layers write paths: "/" between the names.
std::string FolderOfVariable(const char* name) {
    const char* value = std::getenv(name);
    std::string folder = value != nullptr ? value : "";
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}

// Settings roam with the user, logs and copies stay on the machine; a copy of the program in a
// folder the user may write (a portable copy) keeps its settings beside it.
TEST(WindowsUserFolders, AreTheApplicationDataFoldersUnlessBesideTheProgram) {
    EXPECT_EQ(UserConfigFolder(), FolderOfVariable("APPDATA") + "/dravik_conf");
    EXPECT_EQ(UserStateFolder(), FolderOfVariable("LOCALAPPDATA") + "/dravik_conf");
    TFolder folder;
    const std::string beside = folder.File("dravik_cli.ini");
    EXPECT_EQ(ChooseSettingsFile(beside), beside);
    EXPECT_EQ(ChooseSettingsFile(""), UserConfigFolder() + "/dravik_conf.ini");
}

// Whether another handle of the lock file could take its lock now.
bool OthersMayLock(const std::string& settings) {
    const HANDLE other =
        ::CreateFileW(SystemPath(SettingsLockPath(settings)).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED first{};
    const bool locked =
        ::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first);
    ::CloseHandle(other);
    return locked;
}

TEST(WindowsSettingsLock, RefusesAnotherHolderWhileHeld) {
    TFolder folder;
    const std::string settings = folder.File("dravik_conf.ini");
    {
        const TSettingsLock lock(settings);
        ASSERT_TRUE(lock.IsHeld());
        EXPECT_FALSE(OthersMayLock(settings));
    }
    EXPECT_TRUE(OthersMayLock(settings));
}

} // namespace
} // namespace dravik
