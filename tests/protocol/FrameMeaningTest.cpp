/*
 * Checks FrameMeaning, which takes a logged line's bytes, its direction and the request sent
 * before it, and returns statements of what the line carries. Wire builds those bytes from
 * readable hex text, adding the CRC to bracketed frames and telnet's escapes to braced ones. Each
 * MeaningRow is one case, and a single parameterized test runs the rows of four suites: the
 * functions, exception answers, line faults and network wires. A row with no request passes the
 * empty vector that Wire gives for empty text.
 */
#include "protocol/FrameMeaning.h"

#include "support/Frames.h"
#include "support/Messages.h"

#include <sstream>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

// Telnet's command byte. Inside a {...} frame each 0xFF is sent twice, so Wire doubles it after
// the CRC is added, and a CRC byte that comes out as 0xFF is doubled as well.
constexpr uint8_t Iac = 0xFF;

// A line's bytes written as hex pairs, where "[...]" is a frame that gets its CRC and "{...}" one
// that gets its CRC and then has every 0xFF doubled, as telnet sends it.
std::vector<uint8_t> Wire(const std::string& text) {
    // Holds the whole line. Group collects the bytes of the bracketed frame in progress until its
    // closing word.
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> group;
    // Set only by a word that opens a frame and kept until the next opener, so the closing mark,
    // ']' or '}', never decides the escaping.
    bool escaped = false;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // One word can both open and close, so "[20]" is a frame of a single byte followed by its
        // CRC.
        const bool opens = word.front() == '[' || word.front() == '{';
        const bool closes = word.back() == ']' || word.back() == '}';
        escaped = opens ? word.front() == '{' : escaped;
        // Strips the marks. Each word should be one hex pair, since only the first byte HexBytes
        // gives is kept.
        const std::string hex =
            word.substr(opens ? 1 : 0, word.size() - (opens ? 1 : 0) - (closes ? 1 : 0));
        (opens || !group.empty() ? group : bytes).push_back(HexBytes(hex).front());
        if (closes) {
            // Example: "{20 06 00 20 00 FF}" becomes the six bytes and their two CRC bytes, with
            // the data's FF written as FF FF.
            for (const uint8_t byte : Framed(group)) {
                bytes.insert(bytes.end(), escaped && byte == Iac ? 2 : 1, byte);
            }
            group.clear();
        }
    }
    // Empty text gives an empty vector, which a row uses for "no request sent", and for the empty
    // line whose meaning is the empty string.
    return bytes;
}

// One case: the bytes of a line with their direction, the request that came before them, and the
// text FrameMeaning must return. All three byte fields are written in Wire's notation.
struct MeaningRow {
    TFrameDirection Direction;
    // Empty for sent rows and for answers read alone. The exception 3 row still names function 16,
    // which it takes from the answer's own function byte.
    const char* Request; // the line sent before, for a received one
    const char* Line;
    // Several statements are joined by "\n", in the order the bytes came: an echo before the
    // answer, or a foreign device's answer before our own.
    const char* Meaning; // UTF-8, statements on lines of their own
};

// Shorthands so that each row fits on a few lines.
constexpr TFrameDirection Sent = TFrameDirection::Sent;
constexpr TFrameDirection Received = TFrameDirection::Received;

// Runs SaysWhatTheLineCarries once for each row of every suite instantiated below.
class FrameMeaningTest : public testing::TestWithParam<MeaningRow> {};

TEST_P(FrameMeaningTest, SaysWhatTheLineCarries) {
    const MeaningRow& row = GetParam();
    // Streaming row.Line names the failing row in the output, since a parameter is otherwise shown
    // only by its index.
    EXPECT_EQ(FrameMeaning(Wire(row.Line), row.Direction, Wire(row.Request)), W(row.Meaning))
        << row.Line;
}

// The master's reads and writes, and what a device may answer to them.
INSTANTIATE_TEST_SUITE_P(
    Functions, FrameMeaningTest,
    testing::Values(
        MeaningRow{Sent, "", "[20 03 01 00 00 30]",
                   "Запрос: функция 3 (чтение регистров), адрес 0x0100, 48 регистров"},
        MeaningRow{Received, "[20 03 00 20 00 01]", "[20 03 02 00 05]",
                   "Ответ: функция 3 (чтение регистров), адрес 0x0020, 1 регистр"},
        MeaningRow{Received, "", "[20 03 04 00 05 00 06]",
                   "Ответ: функция 3 (чтение регистров), 2 регистра"},
        MeaningRow{Sent, "", "[20 06 00 20 00 FF]",
                   "Запрос: функция 6 (запись регистра), адрес 0x0020, значение 0x00FF"},
        MeaningRow{Received, "", "[20 06 00 20 00 FF]",
                   "Ответ: функция 6 (запись регистра), адрес 0x0020, значение 0x00FF"},
        MeaningRow{Sent, "", "[20 10 00 24 00 02 04 00 0A 00 14]",
                   "Запрос: функция 16 (запись регистров), адрес 0x0024, 2 регистра"},
        MeaningRow{Received, "[20 10 00 24 00 02 04 00 0A 00 14]", "[20 10 00 24 00 02]",
                   "Ответ: функция 16 (запись регистров), адрес 0x0024, 2 регистра"},
        MeaningRow{Sent, "", "[20 11]", "Запрос: функция 17 (идентификация устройства)"},
        MeaningRow{Received, "[20 11]", "[20 11 03 41 42 FF]",
                   "Ответ: функция 17 (идентификация устройства), 3 байта данных"},
        MeaningRow{Sent, "", "[20 08 00 00 12 34]", "Запрос: функция 8, 4 байта данных"},
        MeaningRow{Received, "[20 03 00 20 00 01]", "[21 03 02 00 07] [20 03 02 00 05]",
                   "Ответ устройства 33: функция 3 (чтение регистров), адрес 0x0020, 1 регистр\n"
                   "Ответ: функция 3 (чтение регистров), адрес 0x0020, 1 регистр"},
        MeaningRow{Received, "[20 03 00 20 00 01]", "[20 10 00 24 00 02]",
                   "Ответ: функция 16 (запись регистров), адрес 0x0024, 2 регистра\n"
                   "Это не ответ на запрос перед ним"}));

// Exception answers: the function byte has its high bit set (0x83 for function 3, 0x90 for 16) and
// is followed by the code. Each named code adds its advice on a line of its own. Code 12 has no
// name, so it gets no advice line.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, FrameMeaningTest,
    testing::Values(
        MeaningRow{
            Received, "[20 03 00 20 00 01]", "[20 83 01]",
            "Ответ: исключение 1 — недопустимая функция, функция 3 (чтение регистров)\n"
            "Устройство по адресу 32 не выполняет эту функцию: вероятно, это другой прибор или "
            "прошивка другой версии. Проверьте, что выбран порт контроллера."},
        MeaningRow{
            Received, "[20 03 00 20 00 01]", "[20 83 02]",
            "Ответ: исключение 2 — недопустимый адрес данных, функция 3 (чтение "
            "регистров)\n"
            "Устройство по адресу 32 не знает регистров контроллера: вероятно, это другой прибор "
            "или прошивка другой версии. Проверьте, что выбран порт контроллера."},
        MeaningRow{
            Received, "", "[20 90 03]",
            "Ответ: исключение 3 — недопустимое значение данных, функция 16 (запись "
            "регистров)\n"
            "Контроллер не принял записанные значения: вероятно, у его прошивки другие пределы. "
            "Прочитайте контроллер и сравните его конфигурацию с записываемой."},
        MeaningRow{
            Received, "", "[20 90 04]",
            "Ответ: исключение 4 — отказ устройства, функция 16 (запись регистров)\n"
            "Контроллер не смог выполнить запрос (внутренний сбой). Выключите и включите его "
            "питание, затем прочитайте конфигурацию снова; если отказ повторяется, "
            "контроллер нужно проверить."},
        MeaningRow{Received, "", "[20 90 06]",
                   "Ответ: исключение 6 — устройство занято, функция 16 (запись регистров)\n"
                   "Контроллер занят другой работой (например, сохраняет данные) и просит "
                   "повторить позже; программа повторяет запрос с растущими паузами, 3 с в сумме. "
                   "Если он занят всё это время, повторите команду позже."},
        MeaningRow{
            Received, "", "[20 90 0A]",
            "Ответ: исключение 10 — шлюз: нет пути к устройству, функция 16 (запись "
            "регистров)\n"
            "Шлюз Modbus TCP не нашёл пути к контроллеру: это его настройка, а не линия, и повтор "
            "не поможет. Проверьте в настройках шлюза последовательный порт и номер "
            "устройства (unit в адресе порта, ?unit=N)."},
        MeaningRow{Received, "", "[20 83 0C]",
                   "Ответ: исключение 12 — код без названия, функция 3 (чтение регистров)"}));

// What an adapter or a bad line does to the bytes.
INSTANTIATE_TEST_SUITE_P(
    Faults, FrameMeaningTest,
    testing::Values(MeaningRow{Received, "[20 03 00 20 00 01]",
                               "[20 03 00 20 00 01] [20 03 02 00 05]",
                               "Эхо запроса: 8 байт\n"
                               "Ответ: функция 3 (чтение регистров), адрес 0x0020, 1 регистр"},
                    MeaningRow{Received, "[20 03 00 20 00 01]", "[20 03 00 20 00 01]",
                               "Эхо запроса: 8 байт\nОтвета в строке нет"},
                    MeaningRow{Received, "[20 03 00 20 00 01]", "20 03 02 00",
                               "Ответ: функция 3 (чтение регистров)\nКадр неполный: 4 байта из 7"},
                    MeaningRow{Received, "", "20 03",
                               "Ответ: функция 3 (чтение регистров)\n"
                               "Кадр неполный: 2 байта"},
                    MeaningRow{Received, "", "00", "Кадр неполный: 1 байт"},
                    MeaningRow{Received, "", "FF 00 13", "Не кадр Modbus: 3 байта"},
                    MeaningRow{Received, "[20 03 00 20 00 01]", "20 03 02 00 05 00 00",
                               "Ответ: функция 3 (чтение регистров), адрес 0x0020, 1 регистр\n"
                               "CRC неверна: в кадре 00 00, должна быть C4 40"},
                    MeaningRow{Received, "[20 10 00 24 00 02 04 00 0A 00 14]",
                               "[20 10 00 24 00 02] 00",
                               "Ответ: функция 16 (запись регистров), адрес 0x0024, 2 регистра\n"
                               "Отброшено после кадра: 1 байт"},
                    MeaningRow{Received, "", "", ""}));

// A network line logs its own wire: the Modbus TCP header, telnet's commands and escapes.
INSTANTIATE_TEST_SUITE_P(
    Network, FrameMeaningTest,
    testing::Values(
        MeaningRow{Sent, "", "00 05 00 00 00 06 20 03 00 20 00 01",
                   "Modbus TCP: транзакция 5\n"
                   "Запрос: функция 3 (чтение регистров), адрес 0x0020, 1 регистр"},
        MeaningRow{
            Received, "00 05 00 00 00 06 20 03 00 20 00 01", "00 05 00 00 00 03 20 83 0B",
            "Modbus TCP: транзакция 5\n"
            "Ответ: исключение 11 — шлюз: устройство не ответило, функция 3 (чтение "
            "регистров)\n"
            "Шлюз Modbus TCP передал запрос, но контроллер за ним не ответил: проверьте линию "
            "RS-485 от шлюза к контроллеру (провода A и B, питание контроллера) и настройки "
            "последовательного порта шлюза (19200 бод, 8N1, адрес 32)."},
        MeaningRow{Received, "00 06 00 00 00 06 20 03 00 20 00 01",
                   "00 05 00 00 00 05 20 03 02 00 05",
                   "Modbus TCP: транзакция 5, а запрос — 6: ответ опоздал\n"
                   "Ответ: функция 3 (чтение регистров), адрес 0x0020, 1 регистр"},
        MeaningRow{Sent, "", "FF FA 2C 0C 03 FF F0", "Telnet: 1 команда управления"},
        MeaningRow{Sent, "", "FF FD 00 {20 06 00 20 00 FF}",
                   "Telnet: 1 команда управления\n"
                   "Запрос: функция 6 (запись регистра), адрес 0x0020, значение 0x00FF"},
        MeaningRow{Received, "", "{20 06 00 20 00 FF}",
                   "Ответ: функция 6 (запись регистра), адрес 0x0020, значение 0x00FF"}));

} // namespace
} // namespace dravik::test
