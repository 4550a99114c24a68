// Texts of the system on Windows are UTF-8 inside the program, whatever the code page.
#include "base/Text.h"

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

TEST(WindowsText, SystemTextsAndNamesComeFromUtf8) {
    EXPECT_EQ(LocaleToCp1251("Ошибка \xE2\x82\xAC \xE4\xB8\xAD"), Cp1251("Ошибка € ?"));
    EXPECT_EQ(NameToCp1251("терминал.exe"), Cp1251("терминал.exe"));
}

} // namespace
} // namespace dravik::test
