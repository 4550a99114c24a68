#pragma once

#include "base/Cancellation.h"
#include "base/PortResolver.h"
#include "config/TerminalConfig.h"
#include "link/ComPortChannel.h"
#include "protocol/ModbusPdu.h"
#include "protocol/TransferStep.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dravik {

class TAnswerReader;

constexpr int RegisterBlockSize = 100; // the word array every exchange uses

// The Modbus RTU master of the one controller on the line.
class TTerminal {
public:
    static constexpr uint8_t SlaveAddress = 32;
    static constexpr uint32_t BaudRate = 19200; // 8 data bits, no parity, one stop bit
    static constexpr int32_t MaxAttempts = 5;

    TTerminal();
    ~TTerminal();
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    TModbusPdu Response;
    TModbusPdu Request;
    int32_t ReplyTimeout = 0;
    int32_t Attempts = MaxAttempts; // of each exchange; a probe for the controller makes one
    std::unique_ptr<TComPortChannel> Channel;
    // Told which block a configuration transfer begins and which attempt an exchange retries;
    // none: nobody is told. It runs on the transfer's thread.
    TTransferProgress Progress;
    uint8_t Port = 1;
    // How a port number becomes a device, handed in by the program (the settings' port map);
    // without one no port has a device.
    TPortResolver Resolver;
    // A request from outside to stop the running command, handed to each channel at Connect;
    // a cancelled command raises TCancelled once its port is closed. None: never cancelled.
    const TCancellation* Cancellation = nullptr;
    // Keeps what the controller held before a write, after it was read and before anything is
    // written, and gives the copy's path; it raises when the copy cannot be kept, and the write
    // then sends nothing (TCopyNotKept). None: the write keeps no copy.
    std::function<std::string(const TTerminalConfig& before)> KeepBefore;

    void Connect();
    void Disconnect();
    bool IsConnected() const { return Channel != nullptr; }

    void Transact(int32_t expected);
    // Whether the last attempt heard the request's echo and nothing after it: the line ends at
    // an echoing two-wire adapter that nothing answers behind. A timeout alone cannot tell it
    // from a line that goes nowhere.
    bool HeardEchoAlone() const { return EchoAlone; }
    void ReadRegisters(int32_t start, int32_t count, uint16_t* values);
    void WriteRegisters(int32_t start, int32_t count, const uint16_t* values);
    static void RaiseTransactError(int32_t code);

    // Replaces config by the controller's configuration: mask, thresholds, script. A script area
    // that cannot be decoded raises TScriptDecodeError with the tanks and the lines before the
    // fault in config.
    void ReadConfig(TTerminalConfig& config);
    // Checks the whole configuration before the port opens (a refusal sends nothing), reads what
    // the controller holds and keeps it (KeepBefore), writes only what differs, in an order that
    // never enables a tank over thresholds that were not checked, and reads it back to prove it.
    // Gives the differences it wrote, as VerifyConfig names them; none: nothing was written. A
    // failure after a first acknowledged write is a TPartialWrite.
    std::vector<std::string> WriteConfig(const TTerminalConfig& config);
    // Reads what a write of config would leave in the controller and names every difference
    // (see ImageDifferences); raises, before the port opens, where the write would refuse.
    std::vector<std::string> VerifyConfig(const TTerminalConfig& config);

    // Tells Progress that a transfer begins a block (its first attempt); retries are told by
    // Transact.
    void BeginBlock(TTransferBlock block);

private:
    void ReportAttempt(int attempt) const;
    int32_t Attempt(int32_t expected);
    int32_t ReceiveAnswer(TAnswerReader& reader, int32_t expected);
    int32_t RequestFrame(uint8_t* frame) const; // address, PDU and CRC; gives their count
    void PauseBetweenAttempts();
    bool IsBusyWrite(int32_t status) const;
    bool IsWrite() const; // whether Request is a function-16 write
    int32_t FrameLength(int32_t expected) const;
    bool ResponseCrcMatches() const;

    TTransferBlock Block = TTransferBlock::Mask; // the block under way, for the retries' reports
    bool EchoAlone = false;
};

} // namespace dravik
