// Arbitrary bytes as a .cfg file load or fail with the program's message; whatever loads, and a
// record built from the same bytes, saves and loads back to the same record.
#include "base/Exception.h"
#include "config/ConfigFile.h"
#include "config/XmlReader.h"

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

using namespace dravik;

namespace {

constexpr size_t MaxLineLength = 64;

// A disabled tank's threshold loads when it is a register byte, else as 0.
int32_t DisabledThreshold(int32_t value) {
    return value >= 0 && value <= 255 ? value : 0;
}

// What a load can give at best: an enabled tank as 1, a disabled one with its byte thresholds.
TTerminalConfig AsLoaded(TTerminalConfig config) {
    for (TTankRecord& tank : config.Tanks) {
        tank = tank.active != 0
                   ? TTankRecord{1, tank.hmin, tank.hmax, tank.hhigh}
                   : TTankRecord{0, DisabledThreshold(tank.hmin), DisabledThreshold(tank.hmax),
                                 DisabledThreshold(tank.hhigh)};
    }
    return config;
}

TTerminalConfig RecordFrom(const uint8_t* data, size_t size) {
    FuzzedDataProvider bytes(data, size);
    TTerminalConfig config;
    for (TTankRecord& tank : config.Tanks) {
        tank.active = bytes.ConsumeIntegral<uint8_t>();
        tank.hmin = bytes.ConsumeIntegral<int32_t>();
        tank.hmax = bytes.ConsumeIntegral<int32_t>();
        tank.hhigh = bytes.ConsumeIntegral<int32_t>();
    }
    while (bytes.remaining_bytes() > 0) {
        config.Script.Add(bytes.ConsumeRandomLengthString(MaxLineLength));
    }
    return config;
}

// The saved bytes of a record load again without failure, to the record as loaded.
void CheckSavedAndLoaded(const TTerminalConfig& record) {
    const std::string saved = ConfigToXml(record);
    TTerminalConfig loaded;
    try {
        loaded = ParseConfig(saved);
    } catch (const Exception& e) {
        std::fprintf(stderr, "a saved file does not load: %s\n", e.message().c_str());
        std::abort();
    }
    if (loaded != AsLoaded(record)) {
        std::fprintf(stderr, "a saved file loads to another record:\n%s\n", saved.c_str());
        std::abort();
    }
}

// The items the reader hands on as it goes make the record that the whole document would: the
// same record, or the same refusal.
void CheckStreamedAsWhole(const std::string& text, const TTerminalConfig* streamed,
                          const std::string& refusal) {
    TTerminalConfig whole;
    std::string wholeRefusal;
    try {
        FillConfig(ParseXml(text), whole);
    } catch (const Exception& e) {
        wholeRefusal = e.message();
    }
    if (wholeRefusal != refusal || (streamed != nullptr && whole != *streamed)) {
        std::fprintf(stderr, "a file read item by item differs from it read whole\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TTerminalConfig loaded;
    bool parsed = true;
    std::string refusal;
    try {
        loaded = ParseConfig(text);
    } catch (const Exception& e) {
        parsed = false; // any other exception escapes and is a finding
        refusal = e.message();
    }
    CheckStreamedAsWhole(text, parsed ? &loaded : nullptr, refusal);
    if (parsed) {
        CheckSavedAndLoaded(loaded);
    }
    CheckSavedAndLoaded(RecordFrom(data, size));
    return 0;
}
