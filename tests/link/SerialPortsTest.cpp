// The serial devices as the connection dialog and `dravik_cli ports` list them: read from a
// fixture tree of dev, sys and proc, and from this machine's own process table for a line that
// another process holds.
#include "link/SerialPorts.h"

#include "base/Text.h"
#include "platform/posix/link/DeviceAccess.h"
#include "support/FixtureTree.h"
#include "support/HoldingProcess.h"
#include "support/PseudoTerminal.h"

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

namespace dravik::test {
namespace {

namespace fs = std::filesystem;

// Returns a pointer into ports for the first entry with this device, or nullptr when there is
// none. The pointer is valid only while ports lives.
const TSerialPort* Find(const std::vector<TSerialPort>& ports, const std::string& device) {
    for (const TSerialPort& port : ports) {
        if (port.Device == device) {
            return &port;
        }
    }
    return nullptr;
}

std::vector<std::string> Devices(const std::vector<TSerialPort>& ports) {
    std::vector<std::string> devices;
    devices.reserve(ports.size());
    for (const TSerialPort& port : ports) {
        devices.push_back(port.Device);
    }
    return devices;
}

// The fixture mixes real lines with nodes that must be left out. ttyS1 is numbered 2 but has UART
// "0". ttyS2, console, tty0, ttySx, ttyUSB and ttyACM2a are also dropped, as are the mapped paths
// ttyACM1 and unplugged, which are not in the tree.
TEST(SerialPorts, ListsTheDevicesOfAFixtureTreeWithNumbersMakersAndStates) {
    FixtureTree tree;
    tree.Uart("ttyS0", "4");
    tree.Uart("ttyS1", "0"); // a node without a UART behind it
    tree.File("/dev/ttyS2"); // nor one the kernel tells anything about
    tree.File("/dev/console");
    tree.File("/dev/tty0");
    tree.UsbTty("ttyUSB0", "1-1",
                {{"idVendor", "0403"}, {"manufacturer", "FTDI"}, {"product", "FT232R USB UART"}});
    tree.Link("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0");
    tree.UsbTty("ttyUSB1", "1-2", {{"idVendor", "1a86"}, {"idProduct", "7523"}});
    tree.UsbTty("ttyACM0", "1-3", {{"idVendor", "2341"}, {"product", "Uno"}});
    tree.UsbTty("ttyUSB40", "1-4", {{"idVendor", "067b"}, {"manufacturer", "Prolific"}});
    tree.UsbTty("ttyUSB", "1-5", {{"idVendor", "0403"}}); // names that are not a line's
    tree.UsbTty("ttyACM2a", "1-6", {{"idVendor", "2341"}});
    tree.Uart("ttySx", "4");
    tree.File("/dev/pts/7");
    tree.Link("/opt/sim/ttySIM", "../../dev/pts/7");
    // picocom holds ttyUSB1 open, which makes it Held. The state text names the process and its
    // pid.
    tree.Process(4242, "picocom", {"/dev/ttyUSB1", "/dev/null"});
    // The far end of pts/7: it holds the master and the line itself, and does not count.
    tree.Process(4243, "dravik_sim", {"/dev/ptmx", "/dev/pts/7"});
    // An fdinfo entry for the simulator's descriptor 3, which carries a tty-index of 7.
    tree.File("/proc/4243/fdinfo/3", "pos:\t0\nflags:\t02\nmnt_id:\t23\nino:\t89\ntty-index:\t7\n");

    const std::map<int32_t, std::string> map = {
        {1, "/dev/ttyS0"},    {2, "/dev/ttyS1"},        {3, "/dev/ttyUSB0"},
        {33, "/dev/ttyUSB0"}, {34, "/dev/ttyUSB1"},     {65, "/dev/ttyACM0"},
        {66, "/dev/ttyACM1"}, {100, "/opt/sim/ttySIM"}, {101, "/dev/unplugged"}};
    // A number the map lacks resolves to an empty path.
    const TPortResolver resolver = [&](int32_t n) {
        return map.contains(n) ? map.at(n) : std::string();
    };
    const std::vector<TSerialPort> ports = ListSerialPorts(resolver, tree.Path());

    // The order follows each device's lowest number: 1, 3, 34, 65, 100. The unnumbered ttyUSB40
    // comes last, and pts/7 appears through the ttySIM link that number 100 resolves to.
    EXPECT_EQ(Devices(ports),
              (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1",
                                        "/dev/ttyACM0", "/dev/pts/7", "/dev/ttyUSB40"}));
    const TSerialPort* ftdi = Find(ports, "/dev/ttyUSB0");
    ASSERT_NE(ftdi, nullptr);
    // Two numbers resolving to one device give one entry that carries both, in ascending order.
    EXPECT_EQ(ftdi->Numbers, (std::vector<int32_t>{3, 33}));
    EXPECT_EQ(ftdi->ById, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    EXPECT_EQ(ftdi->Maker, "FTDI");
    EXPECT_EQ(ftdi->Model, "FT232R USB UART");
    EXPECT_EQ(ftdi->State, TPortState::Free);
    EXPECT_EQ(PortNumbersText(*ftdi), "COM3, COM33");
    EXPECT_EQ(PortStateText(*ftdi), Cp1251("свободен"));

    const TSerialPort* held = Find(ports, "/dev/ttyUSB1");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->State, TPortState::Held);
    EXPECT_EQ(PortStateText(*held), Cp1251("занят: picocom (pid 4242)"));
    // With neither manufacturer nor product, the model is the vendor and product ids joined by a
    // colon.
    EXPECT_EQ(held->Model, "1a86:7523") << "without names, the USB ids";

    const TSerialPort* arduino = Find(ports, "/dev/ttyACM0");
    ASSERT_NE(arduino, nullptr);
    // A missing manufacturer leaves Maker empty rather than falling back to the ids.
    EXPECT_EQ(arduino->Maker, "");
    EXPECT_EQ(arduino->Model, "Uno");

    const TSerialPort* simulator = Find(ports, "/dev/pts/7");
    ASSERT_NE(simulator, nullptr);
    EXPECT_EQ(simulator->Numbers, std::vector<int32_t>{100});
    // The simulator holds pts/7 open, yet the line counts as free.
    EXPECT_EQ(simulator->State, TPortState::Free);

    const TSerialPort* unnumbered = Find(ports, "/dev/ttyUSB40");
    ASSERT_NE(unnumbered, nullptr);
    // A node the resolver gives no number is still listed, and PortNumbersText replaces the empty
    // list with a fixed text.
    EXPECT_TRUE(unnumbered->Numbers.empty());
    EXPECT_EQ(PortNumbersText(*unnumbered), Cp1251("нет номера"));
    EXPECT_EQ(unnumbered->Maker, "Prolific");
}

// With no serial node in the tree, nothing is listed. That holds even when the resolver maps every
// number to /dev/ttyS0, because ListSerialPorts does not add a mapped path missing from the tree.
TEST(SerialPorts, AnEmptyTreeHasNoDevices) {
    FixtureTree tree;
    tree.File("/dev/null");
    EXPECT_TRUE(ListSerialPorts({}, tree.Path()).empty());
    EXPECT_TRUE(
        ListSerialPorts([](int32_t) { return std::string("/dev/ttyS0"); }, tree.Path()).empty());
}

TEST(SerialPorts, ListsThePortMapsNetworkLinesAfterTheDevices) {
    FixtureTree tree;
    tree.File("/dev/null");
    const TPortResolver resolver = [](int32_t number) {
        switch (number) {
        case 5:
        case 9:
            return std::string("rfc2217://10.0.0.7:4001");
        case 6:
            return std::string("modbus-tcp://gw?unit=7");
        case 7:
            return std::string("udp://nowhere:1");
        default:
            return std::string();
        }
    };
    // The tree holds no lines, so every entry comes from the resolver. Numbers 5 and 9 share one
    // address and so one entry, and its model comes from the scheme. The udp address, whose scheme
    // has no model, gets a fixed text instead.
    const std::vector<TSerialPort> ports = ListSerialPorts(resolver, tree.Path());
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].Device, "rfc2217://10.0.0.7:4001");
    EXPECT_EQ(ports[0].Numbers, (std::vector<int32_t>{5, 9}));
    EXPECT_EQ(ports[0].Model, "RFC 2217");
    EXPECT_EQ(ports[0].State, TPortState::Free);
    EXPECT_EQ(ports[1].Model, "Modbus TCP");
    EXPECT_EQ(ports[2].Model, "неверный адрес"); // UTF-8, as the kernel's models are
}

// AccessProblem needs both read and write access. For example, 0640 gives the group read only, so
// a group member gets the mode and owner text, and the owner fails with 0400. User 0 passes with
// 0660 without owning the device or being in its group.
TEST(SerialPorts, TellsWhatKeepsAUserFromADevice) {
    constexpr uid_t Owner = 54321; // ids no machine names, so the texts give the numbers
    constexpr gid_t Group = 54322;
    constexpr uid_t Other = 54323;
    const struct {
        mode_t mode;
        uid_t user;
        std::vector<gid_t> groups;
        const char* problem;
    } cases[] = {
        {0660, 0, {0}, ""},
        {0600, Owner, {Owner}, ""},
        {0660, Other, {Other, Group}, ""},
        {0660, Other, {Other}, "нужна группа 54322"},
        {0666, Other, {Other}, ""},
        {0640, Other, {Other, Group}, "права 0640, владелец 54321"},
        {0400, Owner, {Group}, "права 0400, владелец 54321"},
        {0600, Other, {Other}, "права 0600, владелец 54321"},
    };
    for (const auto& c : cases) {
        struct stat device {};
        device.st_mode = S_IFCHR | c.mode;
        device.st_uid = Owner;
        device.st_gid = Group;
        // AccessProblem answers in CP1251, so the result is converted before it is compared with
        // the UTF-8 literals.
        EXPECT_EQ(Cp1251ToUtf8(AccessProblem(device, c.user, c.groups)), c.problem)
            << std::oct << c.mode << std::dec << " for " << c.user;
    }
}

// This test uses the machine's own dev, sys and proc, since ListSerialPorts is called without a
// root.
TEST(SerialPorts, ALineAnotherProcessHoldsShowsAsHeldUntilItLetsGo) {
    PseudoTerminal line; // this process holds both sides, and is never counted
    const TPortResolver resolver = [&](int32_t n) {
        return n == 200 ? line.SlavePath() : std::string();
    };
    const auto state = [&]() {
        const std::vector<TSerialPort> ports = ListSerialPorts(resolver);
        const TSerialPort* port = Find(ports, line.SlavePath());
        return port != nullptr ? PortStateText(*port) : std::string("missing");
    };
    EXPECT_EQ(state(), Cp1251("свободен"));
    {
        // The child holds the slave only while holder lives; after the scope ends, the line reads
        // as free again.
        HoldingProcess holder(line.SlavePath());
        EXPECT_EQ(state(), Cp1251("занят: sleep (pid ") + std::to_string(holder.Pid()) + ")");
    }
    EXPECT_EQ(state(), Cp1251("свободен"));
}

} // namespace
} // namespace dravik::test
