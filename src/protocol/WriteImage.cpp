/*
 * Builds the register image that writing a configuration sends, reads tank records back out of an
 * image, and lists, in Windows-1251 text, how two images differ. MakeWriteImage packs each tank
 * into two threshold registers and turns the script into its registers. ImageTanks and
 * ImageDifferences both unpack tanks through TankAt, so they see a tank as UnpackTank returns it
 * and not as raw registers. Differences come tank by tank first, then script byte by byte.
 */
#include "protocol/WriteImage.h"

#include "base/Text.h"

namespace dravik {
namespace {

const char* YesNo(bool value) {
    return value ? "да" : "нет";
}

bool Enabled(uint16_t mask, size_t tank) {
    // Tank n is bit n of the mask, counted from 0; for example, mask 0x0005 enables tanks 0 and 2,
    // which the user sees as 1 and 3.
    return (mask >> tank & 1) != 0;
}

// What a read makes of the tank's two registers.
TTankRecord TankAt(const TWriteImage& image, size_t tank) {
    TTankRecord record;
    // Each tank owns two registers, 2*tank and 2*tank+1; tank 3 starts at index 6.
    UnpackTank(&image.Thresholds[2 * tank], record);
    return record;
}

void CompareTank(size_t tank, const TWriteImage& sent, const TWriteImage& held,
                 std::vector<std::string>& out) {
    // Tanks are counted from 1 in the user's messages.
    const int number = static_cast<int>(tank) + 1;
    const bool enabled = Enabled(sent.Mask, tank);
    // The enable flag has only two values, so when the masks differ the controller's value is the
    // opposite of the sent one.
    if (enabled != Enabled(held.Mask, tank)) {
        out.push_back(Format(Cp1251("Резервуар %d, включён: ожидалось %s, в контроллере %s"),
                             number, Cp1251(YesNo(enabled)).c_str(),
                             Cp1251(YesNo(!enabled)).c_str()));
    }
    const TTankRecord want = TankAt(sent, tank);
    const TTankRecord have = TankAt(held, tank);
    // The names of the window's columns.
    const struct {
        const char* Name;
        int32_t Want, Have;
    } levels[] = {{"Hmin", want.hmin, have.hmin},
                  {"Hmax", want.hmax, have.hmax},
                  {"Авария", want.hhigh, have.hhigh}};
    for (const auto& level : levels) {
        if (level.Want != level.Have) {
            out.push_back(Format(Cp1251("Резервуар %d, %s: ожидалось %d, в контроллере %d"), number,
                                 Cp1251(level.Name).c_str(), level.Want, level.Have));
        }
    }
}

void CompareScriptByte(int index, uint8_t want, uint8_t have, std::vector<std::string>& out) {
    if (want != have) {
        // Bytes are counted from 1 and printed as two hex digits.
        out.push_back(Format(Cp1251("Скрипт, байт %d: ожидалось %02X, в контроллере %02X"),
                             index + 1, want, have));
    }
}

} // namespace

TWriteImage MakeWriteImage(const TTerminalConfig& config, const TEncodedScript& script) {
    TWriteImage image;
    image.Mask = TankMask(config);
    for (size_t i = 0; i < TankCount; ++i) {
        PackTank(config.Tanks[i], &image.Thresholds[2 * i]);
    }
    image.Script = ScriptImage(script);
    return image;
}

TTankRecords ImageTanks(const TWriteImage& image) {
    TTankRecords tanks;
    for (size_t i = 0; i < TankCount; ++i) {
        tanks[i] = TankAt(image, i);
        // The enable flag comes from the mask, not from the tank's registers.
        tanks[i].active = Enabled(image.Mask, i) ? 1 : 0;
    }
    return tanks;
}

std::vector<std::string> ImageDifferences(const TWriteImage& sent, const TWriteImage& held) {
    std::vector<std::string> out;
    for (size_t i = 0; i < TankCount; ++i) {
        CompareTank(i, sent, held, out);
    }
    // Only sent.Script's length is walked, so held.Script needs at least as many registers; an
    // empty sent script compares no bytes.
    for (size_t k = 0; k < sent.Script.size(); ++k) {
        // Register k holds script bytes 2k and 2k+1, high byte first; for example, register 3
        // gives bytes 6 and 7, shown as 7 and 8.
        const int first = 2 * static_cast<int>(k);
        CompareScriptByte(first, static_cast<uint8_t>(sent.Script[k] >> 8),
                          static_cast<uint8_t>(held.Script[k] >> 8), out);
        CompareScriptByte(first + 1, static_cast<uint8_t>(sent.Script[k] & 0xFF),
                          static_cast<uint8_t>(held.Script[k] & 0xFF), out);
    }
    return out;
}

} // namespace dravik
