#include "protocol/FrameMeaning.h"

#include "base/Text.h"
#include "link/ModbusTcpLine.h"
#include "link/Rfc2217Line.h"
#include "link/RtuCrc.h"
#include "protocol/AnswerMatch.h"
#include "protocol/ExceptionCodes.h"
#include "protocol/ModbusPdu.h"
#include "protocol/Terminal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <span>

namespace dravik {
namespace {

using TBytes = std::span<const uint8_t>;

constexpr auto RtuOverhead = static_cast<size_t>(FrameOverhead); // address, CRC (2)
constexpr size_t CrcBytes = 2;
constexpr size_t StartAt = 1;      // in a PDU: the start address behind the function byte
constexpr size_t CountAt = 3;      // the register count, or the value written, behind the start
constexpr size_t FixedPdu = 5;     // function, start, count or value
constexpr size_t ReadCountAt = 1;  // the byte count of a read's answer
constexpr size_t WriteCountAt = 5; // the byte count of a function-16 request
constexpr int ByteBits = 8;
constexpr int RegisterBytes = 2;

// The names that the reader sees, written once. Functions without a name here are told by their
// number and are read as one frame of all the bytes.
struct TName {
    int Code;
    const char* Text;
};

constexpr std::array FunctionNames{
    TName{FunctionReadRegisters, "чтение регистров"},
    TName{FunctionWriteRegister, "запись регистра"},
    TName{FunctionWriteRegisters, "запись регистров"},
    TName{FunctionReportServerId, "идентификация устройства"},
};

template <size_t N>
const char* NameOf(const std::array<TName, N>& names, int code) {
    const auto found = std::find_if(names.begin(), names.end(),
                                    [code](const TName& name) { return name.Code == code; });
    return found == names.end() ? nullptr : found->Text;
}

uint8_t Plain(uint8_t function) {
    return static_cast<uint8_t>(function & ~ExceptionBit);
}

bool Known(uint8_t function) {
    return NameOf(FunctionNames, Plain(function)) != nullptr;
}

// A count with its noun in the Russian form that the count takes: 1 регистр, 3 регистра,
// 11 регистров.
struct TNoun {
    const char* One;
    const char* Few;
    const char* Many;
};

constexpr TNoun RegisterNoun{"регистр", "регистра", "регистров"};
constexpr TNoun ByteNoun{"байт", "байта", "байт"};
constexpr TNoun CommandNoun{"команда", "команды", "команд"};

std::string Counted(size_t count, const TNoun& noun) {
    constexpr size_t Ten = 10;
    const size_t ones = count % Ten;
    const size_t tens = count / Ten % Ten;
    const char* word = noun.Many;
    if (tens != 1 && ones == 1) {
        word = noun.One;
    } else if (tens != 1 && ones >= 2 && ones <= 4) {
        word = noun.Few;
    }
    return std::to_string(count) + ' ' + word;
}

constexpr size_t HexTextSize = 8;

std::string Word16(int value) {
    std::array<char, HexTextSize> text{};
    std::snprintf(text.data(), text.size(), "0x%04X", value);
    return text.data();
}

std::string HexByte(uint8_t value) {
    std::array<char, HexTextSize> text{};
    std::snprintf(text.data(), text.size(), "%02X", value);
    return text.data();
}

std::vector<uint8_t> Copy(TBytes bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

int Word(TBytes bytes, size_t at) {
    return bytes[at] << ByteBits | bytes[at + 1];
}

// How long a PDU of a named function is (function byte first): fixed, or given by a byte count
// inside it. Exact is false when that count has not come: the PDU is longer than what is there.
struct TLength {
    size_t Bytes = 0;
    bool Exact = true;
};

TLength CountedPdu(TBytes pdu, size_t countAt) {
    if (pdu.size() <= countAt) {
        return {countAt + 1, false};
    }
    return {countAt + 1 + pdu[countAt], true};
}

TLength PduLength(TBytes pdu, bool sent) {
    const uint8_t function = pdu[0];
    if (function != Plain(function)) {
        return {static_cast<size_t>(ExceptionPduSize)};
    }
    switch (function) {
    case FunctionReadRegisters:
        return sent ? TLength{FixedPdu} : CountedPdu(pdu, ReadCountAt);
    case FunctionWriteRegister:
        return {FixedPdu};
    case FunctionWriteRegisters:
        return sent ? CountedPdu(pdu, WriteCountAt)
                    : TLength{static_cast<size_t>(WriteAnswerPduSize)};
    default: // identification: nothing asked, a counted answer
        return sent ? TLength{1} : CountedPdu(pdu, ReadCountAt);
    }
}

// The RTU frame at the start of bytes: address, PDU and CRC by the function's rule, or all the
// bytes for a function without a name.
TLength RtuLength(TBytes bytes, bool sent) {
    if (bytes.size() < 2) {
        return {RtuOverhead + 1, false};
    }
    if (!Known(bytes[1])) {
        return {bytes.size()};
    }
    const TLength pdu = PduLength(bytes.subspan(1), sent);
    return {pdu.Bytes + RtuOverhead, pdu.Exact};
}

uint16_t CrcOf(TBytes frame) {
    return RtuCrc(frame.data(), frame.size() - CrcBytes);
}

bool CrcMatches(TBytes frame) {
    const uint16_t crc = CrcOf(frame);
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == crc >> ByteBits;
}

// Whether bytes begin with a whole RTU frame of a named function whose CRC matches.
bool StartsWithFrame(TBytes bytes, bool sent) {
    if (bytes.size() < RtuOverhead + 1 || !Known(bytes[1])) {
        return false;
    }
    const TLength length = RtuLength(bytes, sent);
    return length.Exact && length.Bytes <= bytes.size() && CrcMatches(bytes.first(length.Bytes));
}

// A Modbus TCP header with the Modbus protocol and a length that the bytes hold.
bool StartsWithMbap(TBytes bytes) {
    if (bytes.size() <= MbapHeaderBytes || Word(bytes, MbapProtocolAt) != 0) {
        return false;
    }
    const auto length = static_cast<size_t>(Word(bytes, MbapLengthAt));
    return length >= 2 && length <= MbapMostLength && MbapHeaderBytes - 1 + length <= bytes.size();
}

size_t MbapSize(TBytes bytes) {
    return MbapHeaderBytes - 1 + static_cast<size_t>(Word(bytes, MbapLengthAt));
}

// The data of a telnet stream without its commands, and how many commands it held.
struct TTelnet {
    std::vector<uint8_t> Data;
    size_t Commands = 0;
};

// Where a command that starts at `at` (with IAC) ends.
size_t CommandEnd(TBytes bytes, size_t at) {
    const uint8_t verb = bytes[at + 1];
    if (verb == telnet::Sb) {
        for (size_t i = at + 2; i + 1 < bytes.size(); ++i) {
            if (bytes[i] == telnet::Iac && bytes[i + 1] == telnet::Se) {
                return i + 2;
            }
        }
        return bytes.size();
    }
    constexpr size_t WithOption = 3; // IAC, the verb, the option
    constexpr size_t Alone = 2;      // IAC, the command
    const bool withOption = verb >= telnet::Will && verb <= telnet::Dont;
    return std::min(bytes.size(), at + (withOption ? WithOption : Alone));
}

TTelnet Unescaped(TBytes bytes) {
    TTelnet telnet;
    for (size_t at = 0; at < bytes.size();) {
        // 0xFF before a byte that is no telnet command is data, as on a serial line.
        if (bytes[at] != telnet::Iac || at + 1 == bytes.size() || bytes[at + 1] < telnet::Se) {
            telnet.Data.push_back(bytes[at++]);
        } else if (bytes[at + 1] == telnet::Iac) {
            telnet.Data.push_back(telnet::Iac);
            at += 2;
        } else {
            at = CommandEnd(bytes, at);
            ++telnet.Commands;
        }
    }
    return telnet;
}

// A network line's telnet: commands among the bytes, or a frame whose 0xFF bytes are doubled.
bool IsTelnet(TBytes bytes, bool sent) {
    if (std::find(bytes.begin(), bytes.end(), telnet::Iac) == bytes.end()) {
        return false;
    }
    const TTelnet telnet = Unescaped(bytes);
    return telnet.Commands > 0 || StartsWithFrame(telnet.Data, sent);
}

// What the request asked, to read its answer by: its PDU and, on Modbus TCP, its transaction.
struct TAsked {
    std::vector<uint8_t> Pdu;
    std::optional<int> Transaction;
};

TAsked AskedBy(TBytes request) {
    if (StartsWithFrame(request, true)) {
        const size_t size = RtuLength(request, true).Bytes;
        return {Copy(request.subspan(1, size - RtuOverhead)), std::nullopt};
    }
    if (StartsWithMbap(request)) {
        const size_t size = MbapSize(request);
        return {Copy(request.subspan(MbapHeaderBytes, size - MbapHeaderBytes)), Word(request, 0)};
    }
    if (IsTelnet(request, true)) {
        const std::vector<uint8_t> data = Unescaped(request).Data;
        return data.empty() ? TAsked{} : AskedBy(data);
    }
    return {};
}

// Reads one line into statements, in UTF-8 until the end.
class TReading {
public:
    TReading(TFrameDirection direction, TAsked asked)
        : Sent(direction == TFrameDirection::Sent), Asked(std::move(asked)) {}

    void Line(TBytes bytes, TBytes request);
    std::string Text() const { return Cp1251(Statements); }

private:
    void Wire(TBytes bytes);
    void Rtu(TBytes bytes);
    void Mbap(TBytes bytes);
    void Telnet(TBytes bytes);
    void Frame(uint8_t address, TBytes pdu);
    std::string Who(uint8_t address) const;
    std::string Content(TBytes pdu) const;
    std::string ReadAnswer(TBytes pdu) const;
    bool Answers(TBytes pdu) const;
    void Say(const std::string& statement);

    bool Sent;
    TAsked Asked;
    std::string Statements;
};

void TReading::Say(const std::string& statement) {
    if (!Statements.empty()) {
        Statements += '\n';
    }
    Statements += statement;
}

std::string FunctionText(uint8_t function) {
    const char* name = NameOf(FunctionNames, Plain(function));
    std::string text = "функция " + std::to_string(Plain(function));
    return name == nullptr ? text : text + " (" + name + ')';
}

std::string ExceptionText(uint8_t code, uint8_t function) {
    const char* name = ExceptionName(code);
    return "исключение " + std::to_string(code) + " — " +
           (name != nullptr ? name : "код без названия") + ", " + FunctionText(function);
}

std::string ShortText(size_t got, const TLength& length) {
    std::string text = "Кадр неполный: " + Counted(got, ByteNoun);
    return length.Exact ? text + " из " + std::to_string(length.Bytes) : text;
}

std::string WrongCrcText(TBytes frame) {
    const uint16_t crc = CrcOf(frame);
    return "CRC неверна: в кадре " + HexByte(frame[frame.size() - 2]) + ' ' +
           HexByte(frame[frame.size() - 1]) + ", должна быть " +
           HexByte(static_cast<uint8_t>(crc & 0xFF)) + ' ' +
           HexByte(static_cast<uint8_t>(crc >> ByteBits));
}

std::string DroppedText(size_t count) {
    return "Отброшено после кадра: " + Counted(count, ByteNoun);
}

std::string RangeText(int start, int count) {
    return ", адрес " + Word16(start) + ", " + Counted(static_cast<size_t>(count), RegisterNoun);
}

void TReading::Line(TBytes bytes, TBytes request) {
    if (!Sent && !request.empty() && bytes.size() >= request.size() &&
        std::equal(request.begin(), request.end(), bytes.begin())) {
        Say("Эхо запроса: " + Counted(request.size(), ByteNoun));
        bytes = bytes.subspan(request.size());
        if (bytes.empty()) {
            Say("Ответа в строке нет");
            return;
        }
    }
    Wire(bytes);
}

// A serial line carries RTU frames; a network line Modbus TCP or telnet around them. A good
// RTU frame is read as one first, and what is none of the three as a broken RTU frame.
void TReading::Wire(TBytes bytes) {
    const bool rtu = StartsWithFrame(bytes, Sent);
    if (!rtu && StartsWithMbap(bytes)) {
        Mbap(bytes);
    } else if (!rtu && IsTelnet(bytes, Sent)) {
        Telnet(bytes);
    } else {
        Rtu(bytes);
    }
}

void TReading::Rtu(TBytes bytes) {
    while (!bytes.empty()) {
        const TLength length = RtuLength(bytes, Sent);
        if (bytes.size() < 2 ||
            (!Known(bytes[1]) && (bytes.size() <= RtuOverhead || !CrcMatches(bytes)))) {
            Say(bytes.size() < 2 ? ShortText(bytes.size(), {.Exact = false})
                                 : "Не кадр Modbus: " + Counted(bytes.size(), ByteNoun));
            return;
        }
        if (bytes.size() < length.Bytes) {
            Say(Who(bytes[0]) + ": " + FunctionText(bytes[1]));
            Say(ShortText(bytes.size(), length));
            return;
        }
        const TBytes frame = bytes.first(length.Bytes);
        Frame(frame[0], frame.subspan(1, frame.size() - RtuOverhead));
        if (!CrcMatches(frame)) {
            Say(WrongCrcText(frame));
        }
        bytes = bytes.subspan(length.Bytes);
        if (!bytes.empty() && !StartsWithFrame(bytes, Sent)) {
            Say(DroppedText(bytes.size()));
            return;
        }
    }
}

void TReading::Mbap(TBytes bytes) {
    while (!bytes.empty()) {
        const int transaction = Word(bytes, 0);
        std::string header = "Modbus TCP: транзакция " + std::to_string(transaction);
        if (!Sent && Asked.Transaction && *Asked.Transaction != transaction) {
            header += ", а запрос — " + std::to_string(*Asked.Transaction) + ": ответ опоздал";
        }
        Say(header);
        const size_t size = MbapSize(bytes);
        Frame(bytes[MbapHeaderBytes - 1], bytes.subspan(MbapHeaderBytes, size - MbapHeaderBytes));
        bytes = bytes.subspan(size);
        if (!bytes.empty() && !StartsWithMbap(bytes)) {
            Say(DroppedText(bytes.size()));
            return;
        }
    }
}

void TReading::Telnet(TBytes bytes) {
    const TTelnet telnet = Unescaped(bytes);
    if (telnet.Commands > 0) {
        Say("Telnet: " + Counted(telnet.Commands, CommandNoun) + " управления");
    }
    if (!telnet.Data.empty()) {
        Rtu(telnet.Data);
    }
}

std::string TReading::Who(uint8_t address) const {
    if (address == TTerminal::SlaveAddress) {
        return Sent ? "Запрос" : "Ответ";
    }
    return (Sent ? "Запрос к устройству " : "Ответ устройства ") + std::to_string(address);
}

// One frame from its address and its PDU, the CRC left out.
void TReading::Frame(uint8_t address, TBytes pdu) {
    const uint8_t function = pdu[0];
    const TLength length = Known(function) ? PduLength(pdu, Sent) : TLength{pdu.size()};
    if (pdu.size() < length.Bytes) {
        Say(Who(address) + ": " + FunctionText(function));
        Say(ShortText(pdu.size(), length));
        return;
    }
    if (function != Plain(function) && pdu.size() >= static_cast<size_t>(ExceptionPduSize)) {
        Say(Who(address) + ": " + ExceptionText(pdu[1], function));
        if (const std::string advice = ExceptionAdvice(pdu[1]); !advice.empty()) {
            Say(advice); // as the failure's advice says it
        }
    } else {
        Say(Who(address) + ": " + Content(pdu));
    }
    if (!Sent && !Answers(pdu)) {
        Say("Это не ответ на запрос перед ним");
    }
}

std::string TReading::Content(TBytes pdu) const {
    const uint8_t function = pdu[0];
    const std::string text = FunctionText(function);
    switch (function) {
    case FunctionReadRegisters:
        return text + (Sent ? RangeText(Word(pdu, StartAt), Word(pdu, CountAt)) : ReadAnswer(pdu));
    case FunctionWriteRegister:
        return text + ", адрес " + Word16(Word(pdu, StartAt)) + ", значение " +
               Word16(Word(pdu, CountAt));
    case FunctionWriteRegisters:
        return text + RangeText(Word(pdu, StartAt), Word(pdu, CountAt));
    case FunctionReportServerId:
    case FunctionReportSlaveId:
        return Sent ? text : text + ", " + Counted(pdu[ReadCountAt], ByteNoun) + " данных";
    default:
        return text + ", " + Counted(pdu.size() - 1, ByteNoun) + " данных";
    }
}

// A read's answer tells its registers; the request tells where they start.
std::string TReading::ReadAnswer(TBytes pdu) const {
    const size_t bytes = pdu[ReadCountAt];
    if (bytes % RegisterBytes != 0) {
        return ", " + Counted(bytes, ByteNoun) + " данных";
    }
    const bool asked = Asked.Pdu.size() >= FixedPdu && Asked.Pdu[0] == FunctionReadRegisters;
    if (!asked) {
        return ", " + Counted(bytes / RegisterBytes, RegisterNoun);
    }
    return RangeText(Word(Asked.Pdu, StartAt), static_cast<int>(bytes / RegisterBytes));
}

// Whether an answer belongs to the request before it, by the master's own rule; an answer
// without a request to compare is taken as one.
bool TReading::Answers(TBytes pdu) const {
    TModbusPdu request;
    if (Asked.Pdu.size() < static_cast<size_t>(WriteAnswerPduSize) ||
        Asked.Pdu.size() > request.Buffer.size() || pdu.size() > request.Buffer.size()) {
        return true;
    }
    TModbusPdu answer;
    std::copy(Asked.Pdu.begin(), Asked.Pdu.end(), request.Buffer.begin());
    request.Size = static_cast<int32_t>(Asked.Pdu.size());
    std::copy(pdu.begin(), pdu.end(), answer.Buffer.begin());
    answer.Size = static_cast<int32_t>(pdu.size());
    return AnswerMatches(request, answer);
}

} // namespace

std::string FrameMeaning(const std::vector<uint8_t>& bytes, TFrameDirection direction,
                         const std::vector<uint8_t>& request) {
    if (bytes.empty()) {
        return {};
    }
    TReading reading(direction,
                     direction == TFrameDirection::Received ? AskedBy(request) : TAsked{});
    reading.Line(bytes, request);
    return reading.Text();
}

} // namespace dravik
