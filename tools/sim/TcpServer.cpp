/*
 * Serves the simulator's registers over Modbus TCP on the loopback address with libmodbus. Load
 * seeds a holding-register table spanning FirstServed to LastServed from the state file or from
 * defaults. libmodbus reads and writes that table directly, and Save copies the served addresses
 * back into the RegisterState and to the file. One client is handled at a time, and every wait
 * goes through Readable, so StopRequested ends the loops within about 100 ms.
 */
#include "TcpServer.h"

#include "Controller.h"
#include "RegisterState.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/select.h>
#include <unistd.h>

#include <modbus.h>

namespace sim {
namespace {

constexpr int FirstRegister = RegisterState::FirstServed;
// The table covers the whole span, unserved gaps included, so an address maps to index a -
// FirstRegister. If the span were 32..355, it would hold 324 registers and address 256 would sit
// at index 224.
constexpr int RegisterSpan = RegisterState::LastServed + 1 - FirstRegister;
constexpr int StopLookUs = 100000; // how often the loop looks at StopRequested
constexpr uint8_t FunctionWrite = 0x10;
// In the Modbus TCP header, the transaction id, protocol id and length take two bytes each. That
// puts the unit id at byte 6, with the function code right after it at byte 7.
constexpr int UnitAt = 6;     // in the MBAP header
constexpr int FunctionAt = 7; // the PDU's first byte

RegisterState Load(const Options& options) {
    // A missing state file is not an error: the run starts from defaults, and the first Save
    // creates the file. A file that exists but does not load ends the program.
    if (options.StatePath.empty() || ::access(options.StatePath.c_str(), F_OK) != 0) {
        return RegisterState::Default();
    }
    std::string error;
    std::optional<RegisterState> state = RegisterState::Load(options.StatePath, error);
    if (!state) {
        Fail(error);
    }
    return *state;
}

// Only served addresses are copied back, so values written into gap slots never reach the state. A
// failed file write is reported, and serving goes on.
void Save(const Options& options, RegisterState& state, const modbus_mapping_t& mapping) {
    for (int a = FirstRegister; a < FirstRegister + RegisterSpan; ++a) {
        if (RegisterState::Served(a)) {
            state.Set(a, mapping.tab_registers[a - FirstRegister]);
        }
    }
    if (!options.StatePath.empty() && !state.Save(options.StatePath)) {
        std::fprintf(stderr, "dravik_sim: cannot write %s\n", options.StatePath.c_str());
    }
}

// Waits for fd to be readable, looking at StopRequested between short waits.
bool Readable(int fd) {
    // A signal makes select return -1, after which the loop tests the flag again. The function
    // returns false only once a stop is requested.
    while (!StopRequested) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval step{0, StopLookUs};
        if (::select(fd + 1, &set, nullptr, nullptr, &step) > 0) {
            return true;
        }
    }
    return false;
}

} // namespace

void ServeTcp(const Options& options) {
    RegisterState state = Load(options);
    modbus_t* context = modbus_new_tcp("127.0.0.1", options.TcpPort);
    modbus_mapping_t* mapping =
        modbus_mapping_new_start_address(0, 0, 0, 0, FirstRegister, RegisterSpan, 0, 0);
    if (context == nullptr || mapping == nullptr) {
        Fail(std::string("libmodbus: ") + modbus_strerror(errno));
    }
    for (int a = FirstRegister; a < FirstRegister + RegisterSpan; ++a) {
        mapping->tab_registers[a - FirstRegister] = state.Get(a);
    }
    // The backlog of one matches the loop below, which handles a single client at a time.
    const int listening = modbus_tcp_listen(context, 1);
    if (listening < 0) {
        Fail(std::string("cannot listen: ") + modbus_strerror(errno));
    }
    // The state file is written and the address printed only after listening succeeds. So a script
    // waiting for that line can connect right away.
    Save(options, state, *mapping);
    std::printf("modbus-tcp://127.0.0.1:%d\n", options.TcpPort);
    std::fflush(stdout);
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (Readable(listening)) {
        int server = listening;
        // The accepted socket becomes the context's connection, which modbus_receive and
        // modbus_reply use. If the accept fails, the inner loop is skipped and the next connection
        // is awaited.
        const int client = modbus_tcp_accept(context, &server);
        while (client >= 0 && Readable(client)) {
            const int rc = modbus_receive(context, query);
            if (rc < 0) {
                break; // the client went away: wait for the next
            }
            const uint8_t unit = query[UnitAt];
            // Requests for any other unit id get no answer at all.
            if (rc > 0 && (unit == SlaveAddress || unit == MODBUS_TCP_SLAVE)) {
                modbus_reply(context, query, rc, mapping);
                // A write-multiple request triggers a save even when modbus_reply answered it with
                // an exception.
                if (query[FunctionAt] == FunctionWrite) {
                    Save(options, state, *mapping);
                }
            }
        }
        if (client >= 0) {
            ::close(client);
        }
    }
    // Reached once StopRequested is set. It makes a last save, then releases the sockets and the
    // libmodbus objects.
    Save(options, state, *mapping);
    ::close(listening);
    modbus_free(context);
    modbus_mapping_free(mapping);
}

} // namespace sim
