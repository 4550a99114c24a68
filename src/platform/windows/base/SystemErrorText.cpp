#include "base/MessageLanguage.h"
#include "base/SystemError.h"
#include "base/Text.h"
#include "platform/windows/base/WideText.h"
#include "platform/windows/base/WindowsError.h"

#include <windows.h>

namespace dravik {
namespace {

// The words before the number of an error the system has no text for, as Linux words them.
constexpr std::string_view UnknownError = "Unknown error ";
constexpr std::string_view UnknownErrorRussian = "Неизвестная ошибка ";

// The system's text of a Win32 error in a language (a LANGID; 0 lets the system choose the
// user's); empty when the system has none there.
std::wstring MessageOf(uint32_t error, DWORD language) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, error, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0)
        return {};
    std::wstring text(buffer, length);
    LocalFree(buffer);
    return text;
}

// Russian texts when the user's messages are Russian, which the system has when its Russian
// language is installed; else the system's own choice, the language of the user's desktop.
std::wstring UserMessageOf(uint32_t error) {
    if (UserMessageLanguage() == TMessageLanguage::Russian) {
        std::wstring russian = MessageOf(error, MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT));
        if (!russian.empty())
            return russian;
    }
    return MessageOf(error, 0);
}

} // namespace

std::string SystemTextAsGiven(int code) {
    const uint32_t error = Win32ErrorOf(code);
    std::wstring text = UserMessageOf(error);
    if (text.empty())
        return Cp1251(InUserLanguage(UnknownError, UnknownErrorRussian)) + std::to_string(error);
    // A few texts run over lines; inside a message they are one.
    for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at))
        text.replace(at, 2, L" ");
    return Cp1251(WideToUtf8(text));
}

} // namespace dravik
