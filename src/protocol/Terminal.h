#pragma once

#include "base/Cancellation.h"
#include "base/PortResolver.h"
#include "config/TerminalConfig.h"
#include "link/ComPortChannel.h"
#include "protocol/ModbusPdu.h"
#include "protocol/TransferStep.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dravik {

class TAnswerReader;

// A copy of what the controller held before a write, kept after it was read and before anything
// is written; gives the copy's path and raises when the copy cannot be kept.
using TKeepBefore = std::function<std::string(const TTerminalConfig& before)>;

constexpr int32_t ExchangeAttempts = 5; // of each exchange, unless its owner asks fewer

// Everything the owner of a terminal chooses, given once when it is built, by name
// ({.Port = 3, .Resolver = ...}). A field added here reaches every owner with its default, so
// each says only what it chooses; every field has an initializer, so that naming some is not
// taken for forgetting the rest.
struct TTerminalOptions {
    uint8_t Port = 1;
    // How a port number becomes a device, handed in by the program (the settings' port map);
    // without one no port has a device.
    TPortResolver Resolver{};
    // A request from outside to stop the running command, handed to each channel at Connect;
    // a cancelled command raises TCancelled once its port is closed. None: never cancelled.
    const TCancellation* Cancellation = nullptr;
    // Told which block a configuration transfer begins and which attempt an exchange retries;
    // none: nobody is told. It runs on the transfer's thread.
    TTransferProgress Progress{};
    int32_t Attempts = ExchangeAttempts; // a probe for the controller makes one
    // The write's copy (see ConfigTransfer.h); a hook that raises ends the write before it sends
    // anything (TCopyNotKept). None: the write keeps no copy.
    TKeepBefore KeepBefore{};
};

// The Modbus RTU master of the one controller on the line: one exchange at a time, each retried
// within its attempts, every byte in the link log.
class TTerminal {
public:
    static constexpr uint8_t SlaveAddress = 32;
    static constexpr uint32_t BaudRate = 19200; // 8 data bits, no parity, one stop bit

    explicit TTerminal(TTerminalOptions options = {});
    ~TTerminal();
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    const TTerminalOptions& Options() const { return Chosen; }

    void Connect();
    void Disconnect();
    bool IsConnected() const { return Channel != nullptr; }

    // Whether the last attempt heard the request's echo and nothing after it: the line ends at
    // an echoing two-wire adapter that nothing answers behind. A timeout alone cannot tell it
    // from a line that goes nowhere.
    bool HeardEchoAlone() const { return EchoAlone; }
    void ReadRegisters(int32_t start, int32_t count, uint16_t* values);
    void WriteRegisters(int32_t start, int32_t count, const uint16_t* values);

    // Tells Progress that a transfer begins a block (its first attempt); retries are told by
    // the exchange.
    void BeginBlock(TTransferBlock block);
    // A line of its own in the link log of the open connection.
    void Log(const std::string& text, LogEntryKind kind);
    // How the command ended, as the last lines of the connection's log block, a line for each line
    // of text; nothing without a connection. A port that did not open has said why as the
    // block's last line already, and that is not said twice.
    void LogOutcome(const std::string& text, LogEntryKind kind);

private:
    friend class TTerminalInside; // the tests' look at the exchange's state

    void Transact(int32_t expected);
    static void RaiseTransactError(int32_t code, bool mayHaveLanded);
    void ReportAttempt(int attempt) const;
    int32_t Attempt(int32_t expected);
    int32_t ReceiveAnswer(TAnswerReader& reader, int32_t expected);
    // Reads on after the answer: a write's quiet pause, or the rest of a refused answer.
    void ReadAfterAnswer(TAnswerReader& reader, int32_t status);
    int32_t RequestFrame(uint8_t* frame) const; // address, PDU and CRC; gives their count
    void PauseBetweenAttempts(uint32_t pause);
    bool IsWrite() const; // whether Request is a function-16 write
    int32_t FrameLength(int32_t expected) const;
    bool ResponseCrcMatches() const;

    TTerminalOptions Chosen;
    TModbusPdu Response;
    TModbusPdu Request;
    int32_t ReplyTimeout = 0;
    std::unique_ptr<TComPortChannel> Channel;
    TTransferBlock Block = TTransferBlock::Mask; // the block under way, for the retries' reports
    bool EchoAlone = false;
    bool OpenRefused = false; // the port did not open: the channel logged the reason
    // The port failure that a read of the exchange under way met (the channel closed the line);
    // raised when the attempts end without an answer.
    std::exception_ptr LostLine;
};

} // namespace dravik
