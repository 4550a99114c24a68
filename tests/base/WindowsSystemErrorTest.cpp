// The system's error texts on Windows: FormatMessage's, in the user's language, in Windows-1251.
#include "base/ScopedWindowsVariable.h"
#include "base/SystemError.h"
#include "base/Text.h"
#include "platform/windows/base/WindowsError.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>
#include <windows.h>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// Whether the system has the text of an error in a language.
bool HasText(DWORD error, WORD language) {
    wchar_t text[256];
    return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                          error, language, text, 256, nullptr) != 0;
}

// Windows and Wine word some texts differently; either is the system's own.
void ExpectOneOf(const std::string& text, const std::vector<std::string>& wordings) {
    EXPECT_NE(std::find(wordings.begin(), wordings.end(), text), wordings.end())
        << Cp1251ToUtf8(text);
}

TEST(WindowsSystemText, IsTheRussianTextInWindows1251ForARussianUser) {
    if (!HasText(ERROR_ACCESS_DENIED, MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT))) {
        GTEST_SKIP() << "the system has no Russian texts";
    }
    const TScopedLanguage russian("ru_RU.UTF-8");
    ExpectOneOf(SystemText(EACCES), {Cp1251("Отказано в доступе"), Cp1251("Доступ запрещён")});
    EXPECT_EQ(SystemText(WindowsErrorBase + 0xFFFF), Cp1251("Неизвестная ошибка 65535"));
}

TEST(WindowsSystemText, IsTheDesktopsTextWithoutTheLineBreakAndDot) {
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_ENGLISH) {
        GTEST_SKIP() << "the desktop's language is not English";
    }
    const TScopedLanguage english("en_US.UTF-8");
    ExpectOneOf(SystemText(EACCES), {"Access is denied", "Access denied"});
    ExpectOneOf(SystemText(ENOENT),
                {"The system cannot find the file specified", "File not found"});
    EXPECT_EQ(SystemText(WindowsErrorBase + 0xFFFF), "Unknown error 65535");
}

// Every errno the layers raise on Windows has a text of its own, not the failing device's that
// stands for EIO.
TEST(WindowsSystemText, OfEveryErrnoRaisedIsItsOwn) {
    const std::string io = SystemText(EIO);
    for (const int error :
         {ENOENT,       EACCES, EBUSY, EEXIST,    ENOSPC,       EISDIR,     ENOTDIR,
          EFBIG,        EINVAL, EPIPE, ECANCELED, ETIMEDOUT,    EAGAIN,     EWOULDBLOCK,
          ENAMETOOLONG, EROFS,  EPERM, ENXIO,     ECONNREFUSED, ECONNRESET, EHOSTUNREACH}) {
        EXPECT_NE(SystemText(error), io) << error;
    }
}

} // namespace
} // namespace dravik::test
