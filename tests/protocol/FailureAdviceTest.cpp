// What the technician is told to do about a failed command: the advice is chosen by the failure's
// type and errno, and reads the machine from a fixture tree with ids of the test's choosing.
#include "protocol/FailureAdvice.h"

#include "link/LineErrors.h"
#include "link/PortFailure.h"
#include "platform/posix/link/SerialDevice.h"
#include "protocol/ConfigTransfer.h"
#include "protocol/ExceptionAnswer.h"
#include "protocol/ExceptionCodes.h"
#include "protocol/FrameMeaning.h"
#include "protocol/ReplyTimeout.h"
#include "protocol/Terminal.h"
#include "protocol/WriteFailures.h"
#include "support/FailingOpen.h"
#include "support/FixtureTree.h"
#include "support/Frames.h"
#include "support/Messages.h"
#include "support/PseudoTerminal.h"
#include "support/RegisterPeer.h"
#include "support/Simulator.h"
#include "support/TempDir.h"

#include <cerrno>
#include <map>
#include <optional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace dravik {
namespace {

using test::W;
using TLines = std::vector<std::string>;

constexpr const char* Adapter = "/dev/ttyUSB0";
constexpr const char* AdapterById = "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0";

// A machine with one USB adapter on COM33 and a technician who is neither its owner nor in its
// group, whatever ids the test process has: the ids are taken from the device file itself.
class FailureAdviceTest : public testing::Test {
protected:
    FailureAdviceTest() {
        Tree.UsbTty("ttyUSB0", "1-1", {{"idVendor", "0403"}, {"manufacturer", "FTDI"}});
        Tree.Link(AdapterById, "../../ttyUSB0");
        struct stat info {};
        ::stat(Tree.Under(Adapter).c_str(), &info);
        Host.Root = Tree.Path();
        Host.User = info.st_uid + 1000;
        Host.GroupName = [group = info.st_gid](gid_t id) {
            return id == group ? std::string("dialout") : "g" + std::to_string(id);
        };
        Host.UserName = [owner = info.st_uid](uid_t id) {
            return id == owner ? std::string("root") : std::string("ivan");
        };
        DeviceGroup = info.st_gid;
    }

    void Mode(mode_t mode) { ::chmod(Tree.Under(Adapter).c_str(), mode); }

    TLines Advice(int error, const std::string& device, int32_t port = 33) {
        const TPortFailure failure(W("COM33: system text"), port, device, error);
        return FailureAdvice(failure, port, Resolver, Host);
    }

    test::FixtureTree Tree;
    TAdviceHost Host;
    gid_t DeviceGroup = 0;
    TPortResolver Resolver = [](int32_t n) { return n == 33 ? std::string(Adapter) : ""; };
};

TEST_F(FailureAdviceTest, PermissionDeniedNamesTheGroupOnlyWhereJoiningItHelps) {
    const std::string device = W("COM33 — это /dev/ttyUSB0");
    const std::string rights = W("Вступление в группу не поможет: у устройства /dev/ttyUSB0 права "
                                 "%s, владелец root, группа dialout. Доступ может дать "
                                 "администратор (например, правилом udev).");
    struct Case {
        const char* name;
        mode_t mode;
        bool member;
        TLines expected;
    };
    const Case cases[] = {
        {"the group may read and write",
         0660,
         false,
         {device,
          W("Устройство /dev/ttyUSB0 открыто для группы dialout, а пользователь ivan в неё не "
            "входит. Добавьте его в группу командой:"),
          "sudo usermod -aG dialout ivan", W("затем выйдите из системы и войдите снова.")}},
        {"the group may only read", 0640, false, {device, Format(rights, "0640")}},
        {"only the owner may", 0600, false, {device, Format(rights, "0600")}},
        {"already a member",
         0660,
         true,
         {device, W("Права устройства /dev/ttyUSB0 (права 0660, владелец root, группа dialout) "
                    "доступ разрешают: отказ идёт не от них (например, от политики безопасности "
                    "системы).")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mode(c.mode);
        Host.Groups = c.member ? std::vector<gid_t>{DeviceGroup} : std::vector<gid_t>{};
        EXPECT_EQ(Advice(EACCES, Adapter), c.expected);
    }
}

TEST_F(FailureAdviceTest, TheDeviceLineFollowsAStableNameAndSaysWhenNothingIsMapped) {
    EXPECT_EQ(Advice(EIO, AdapterById).front(),
              W("COM33 — это /dev/serial/by-id/usb-FTDI_FT232R-if00-port0 (/dev/ttyUSB0)"));
    EXPECT_EQ(Advice(EIO, Adapter), TLines{W("COM33 — это /dev/ttyUSB0")}) << "nothing more to say";
    EXPECT_EQ(Advice(ENOENT, "", 200).front(),
              W("COM200 не связан ни с одним устройством: выберите порт в окне «Связь» или задайте "
                "его в файле настроек ([ports] com200=устройство)"));
}

TEST_F(FailureAdviceTest, AMissingDeviceListsThePortsPresentOrSaysThereAreNone) {
    EXPECT_EQ(
        Advice(ENOENT, "/dev/ttyUSB1", 34),
        (TLines{W("COM34 — это /dev/ttyUSB1"),
                W("Устройства /dev/ttyUSB1 нет: адаптер не подключён или получил другое имя."),
                W("Последовательные порты этого компьютера:"), "  COM33: /dev/ttyUSB0 (FTDI)"}));
    const test::FixtureTree emptyMachine;
    Host.Root = emptyMachine.Path();
    EXPECT_EQ(Advice(ENOENT, "", 200).back(),
              W("Последовательных портов на этом компьютере не найдено."));
    // A network line of the map that cannot be read is listed in the advice's own encoding.
    Resolver = [](int32_t n) { return n == 40 ? std::string("tcp://x") : ""; };
    EXPECT_EQ(Advice(ENOENT, "/dev/ttyUSB1", 34).back(), W("  COM40: tcp://x (неверный адрес)"));
}

// A device named on the command line stands for every number; the machine's ports are still
// listed with the numbers the port map gives them, and the device line names the device given.
TEST_F(FailureAdviceTest, ANamedDeviceLeavesThePortListToThePortMap) {
    const TPortResolver named = FixedDevice("/dev/ttyUSB7");
    const TPortFailure missing(W("COM7: system text"), 7, "/dev/ttyUSB7", ENOENT);
    EXPECT_EQ(
        FailureAdvice(missing, 7, named, Resolver, Host),
        (TLines{W("COM7 — это /dev/ttyUSB7"),
                W("Устройства /dev/ttyUSB7 нет: адаптер не подключён или получил другое имя."),
                W("Последовательные порты этого компьютера:"), "  COM33: /dev/ttyUSB0 (FTDI)"}));
    const TPartialWrite partial(std::make_exception_ptr(missing), "x", false,
                                TWriteParts{{"a"}, {}, {}}, "");
    EXPECT_EQ(FailureAdvice(partial, 7, named, Resolver, Host).back(),
              "  COM33: /dev/ttyUSB0 (FTDI)");
    EXPECT_EQ(FailureAdvice(TReplyTimeout(), 7, named, Resolver, Host).front(),
              W("COM7 — это /dev/ttyUSB7"));
}

TEST_F(FailureAdviceTest, ABusyDeviceNamesTheProcessesThatHoldItWhenTheyCanBeSeen) {
    EXPECT_EQ(Advice(EBUSY, Adapter).back(),
              W("Порт занят другой программой; какой — узнать не удалось (она может быть запущена "
                "другим пользователем)."));
    Tree.Process(4242, "picocom", {Adapter});
    Tree.Process(4250, "minicom", {"/dev/null", Adapter});
    EXPECT_EQ(Advice(EBUSY, AdapterById).back(),
              W("Устройство /dev/ttyUSB0 держит открытым: picocom (pid 4242), minicom (pid 4250). "
                "Закройте эту программу."));
}

TEST_F(FailureAdviceTest, ATimeoutNamesTheLineSettingsAndTheUsualCauses) {
    EXPECT_EQ(FailureAdvice(TReplyTimeout(), 33, Resolver, Host),
              (TLines{W("COM33 — это /dev/ttyUSB0"),
                      W("Контроллер не ответил. Ожидаются: адрес 32, 19200 бод, 8N1 (8 бит данных, "
                        "без чётности, 1 стоповый бит)."),
                      W("Частые причины: перепутаны провода A и B линии RS-485; у контроллера нет "
                        "питания; у контроллера другой адрес."),
                      W("Возможно, выбран не тот порт: проверьте номер в окне «Связь» (Ctrl+P) или "
                        "найдите контроллер кнопкой «Найти контроллер» там же; из терминала — "
                        "dravik_cli scan.")}));
}

// What went wrong after the port had opened, or after the controller had acknowledged a write;
// a write cut half-way is advised on by its cause.
TEST_F(FailureAdviceTest, ALostAdapterAndAReadBackDifferenceSayWhatToDo) {
    const TLines lost = {W("COM33 — это /dev/ttyUSB0"),
                         W("Связь пропала во время обмена: адаптер отключён или неисправен кабель. "
                           "Подключите адаптер снова и проверьте кабель."),
                         W("Затем прочитайте контроллер снова, прежде чем записывать: команда "
                           "могла остаться незавершённой.")};
    for (const int error : {EIO, ENXIO}) {
        SCOPED_TRACE(error);
        EXPECT_EQ(
            FailureAdvice(TPortFailure("COM33: ...", 33, Adapter, error, true), 33, Resolver, Host),
            lost);
    }
    const TLines readBack = {
        W("Контроллер подтвердил запись, но при проверке вернул другие значения. Прочитайте его "
          "снова: если различие остаётся, контроллер не сохраняет то, что подтверждает (защита "
          "от записи, неисправная память), и его нужно проверить.")};
    EXPECT_EQ(FailureAdvice(TReadBackDifference(W("Контроллер хранит не то, что записано:")), 33,
                            Resolver, Host),
              readBack);
    const TPartialWrite partial(std::make_exception_ptr(TPortFailure("x", 33, Adapter, EIO, true)),
                                "x", false, TWriteParts{{"a"}, {}, {}}, "");
    EXPECT_EQ(FailureAdvice(partial, 33, Resolver, Host), lost);
}

// An adapter that takes a request and never sends it hangs, however it had opened; a reader
// that took the device under a transfer is named like one at the open: what was seen, no guess.
TEST_F(FailureAdviceTest, AStalledAdapterAndAReaderBesideUsUnderATransferSayWhatWasSeen) {
    const TLines stalled = {W("COM33 — это /dev/ttyUSB0"),
                            W("Адаптер принимает данные, но не передаёт их в линию: завис адаптер "
                              "или его драйвер. Отключите адаптер от компьютера и подключите "
                              "снова."),
                            W("Затем прочитайте контроллер снова, прежде чем записывать: команда "
                              "могла остаться незавершённой.")};
    EXPECT_EQ(FailureAdvice(TPortFailure("COM33: ...", 33, Adapter, LineStalled, true), 33,
                            Resolver, Host),
              stalled);
    Tree.Process(812, "ModemManager", {Adapter});
    EXPECT_EQ(
        FailureAdvice(TPortFailure("COM33: ...", 33, Adapter, EBUSY, true), 33, Resolver, Host)
            .back(),
        W("Устройство /dev/ttyUSB0 держит открытым: ModemManager (pid 812). Закройте эту "
          "программу."));
}

// A network line is named with its kind, and each failure gets what to check on the network or
// at the device server; a timeout says the server answered and where the silence lies.
TEST_F(FailureAdviceTest, ANetworkLineSaysWhatToCheckForEachFailure) {
    const std::string address = "rfc2217://gw.example:4001";
    const std::string named = W("COM5 — сетевая линия rfc2217://gw.example:4001 (RFC 2217).");
    struct Case {
        int Error;
        bool Lost;
        const char* Starts;
    };
    const Case cases[] = {
        {ECONNREFUSED, false, "Сервер не принимает соединения"},
        {ETIMEDOUT, false, "Сервер не ответил за 3 с"},
        {EHOSTUNREACH, false, "Нет пути к узлу"},
        {LineNameNotFound, false, "Имя gw.example не найдено"},
        {LineNameUnanswered, false, "Сервер имён не ответил, и узнать адрес gw.example"},
        {LineRefusedByServer, true, "Сервер закрыл соединение, не ответив: чаще всего порт"},
        {LineClosedByServer, true, "Сервер закрыл соединение, не ответив: чаще всего порт"},
        {LineLostByServer, true, "Сервер закрыл соединение во время обмена, хотя до того"},
        {LineNoPortControl, false, "Сервер не управляет портом по RFC 2217"},
        {LineNegotiationTimeout, false, "Сервер не закончил согласование RFC 2217 в срок"},
        {LineEndlessNegotiation, false, "Сервер шлёт согласование, которому нет конца"},
        {LineBadAddress, false, "Адрес пишется так"},
        {ECONNRESET, true, "Соединение прервалось во время обмена"},
        {ETIMEDOUT, true, "Соединение прервалось во время обмена"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Error);
        const TLines advice =
            FailureAdvice(TPortFailure("COM5: ...", 5, address, c.Error, c.Lost), 5, {}, Host);
        ASSERT_EQ(advice.size(), 2u);
        EXPECT_EQ(advice[0], named);
        EXPECT_EQ(advice[1].rfind(W(c.Starts), 0), 0u) << advice[1];
    }
    const TLines silence = FailureAdvice(TReplyTimeout(), 5, FixedDevice(address), Host);
    ASSERT_EQ(silence.size(), 3u);
    EXPECT_EQ(silence[0], named);
    EXPECT_NE(silence[2].find("?timeout="), std::string::npos);
}

// A real line that goes away under a read: the failure knows it was lost, not refused.
TEST(PortFailure, ALineThatGoesUnderATransferIsLost) {
    const test::TempDir dir;
    test::PseudoTerminal line;
    test::TRegisterPeer peer(line, {}, [](size_t, const test::TBytes&) {
        return test::TPeerReply{{}, false, true}; // the adapter goes with the first request
    });
    TTerminal terminal({.Resolver = FixedDevice(line.SlavePath())});
    TTerminalConfig config;
    try {
        ReadConfig(terminal, config);
        ADD_FAILURE() << "no failure";
    } catch (const TPortFailure& failure) {
        EXPECT_TRUE(failure.LostUnderTransfer());
    }
}

// A refusal is named as the traffic view names it, with the same advice under it, so that the
// window, the command line and the view's tooltip say the same; a gateway's own refusal first
// names the gateway the port leads to.
TEST_F(FailureAdviceTest, ARefusalIsNamedAndAdvisedInTheTrafficViewsWords) {
    const TPortResolver gateway = [](int32_t) { return std::string("modbus-tcp://10.0.0.7:502"); };
    for (const uint8_t code : std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 10, 11}) {
        SCOPED_TRACE(static_cast<int>(code));
        const std::string meaning =
            FrameMeaning(test::Framed({0x20, 0x90, code}), TFrameDirection::Received);
        const TLines advice =
            FailureAdvice(TExceptionAnswer(ExceptionMessage(code), code), 5, gateway, Host);
        const bool ofGateway = code >= 10;
        ASSERT_EQ(advice.size(), ofGateway ? 3u : 2u);
        EXPECT_EQ(advice.front() == W("COM5 — это modbus-tcp://10.0.0.7:502"), ofGateway);
        const std::string& named = advice[advice.size() - 2];
        EXPECT_EQ(named, meaning.substr(0, meaning.find(W(", функция"))) + ".");
        EXPECT_TRUE(meaning.ends_with("\n" + advice.back())) << meaning;
    }
    EXPECT_EQ(FailureAdvice(TExceptionAnswer(W("Неверный адрес"), 2), 33, Resolver, Host),
              (TLines{W("Ответ: исключение 2 — недопустимый адрес данных."),
                      W("Устройство по адресу 32 не знает регистров контроллера: вероятно, это "
                        "другой прибор или прошивка другой версии. Проверьте, что выбран порт "
                        "контроллера.")}));
    // Still carrying out a request is asked again as busy is, and ends with busy's words.
    EXPECT_EQ(ExceptionMessage(5), W("Устройство занято"));
}

TEST_F(FailureAdviceTest, OtherFailuresGetNone) {
    EXPECT_EQ(FailureAdvice(Exception(W("Неверный формат")), 33, Resolver, Host), TLines{});
    EXPECT_EQ(FailureAdvice(Exception(W("Таймаут")), 33, Resolver, Host), TLines{})
        << "chosen by the type, never by the text";
}

// The failure of a real transfer whose open the system refuses carries its cause beside the
// message, and the message stays the channel's own.
TEST(PortFailure, ARefusedOpenRaisesTheCauseWithTheSameMessage) {
    const test::TempDir dir; // the link log lands here
    const std::map<int, std::string> messages = {
        {EACCES, "COM1: Permission denied"},
        {ENOENT, "COM1: No such file or directory"},
        {EBUSY, "COM1: Device or resource busy"},
    };
    for (const auto& [error, message] : messages) {
        SCOPED_TRACE(message);
        test::FailingOpen refusing(error);
        const ScopedSerialDevice seam(refusing);
        TTerminal terminal({.Resolver = FixedDevice("/dev/ttyUSB7")});
        TTerminalConfig config;
        try {
            ReadConfig(terminal, config);
            ADD_FAILURE() << "no failure";
        } catch (const TPortFailure& failure) {
            EXPECT_EQ(failure.message(), message);
            EXPECT_EQ(failure.PortNumber(), 1);
            EXPECT_EQ(failure.DevicePath(), "/dev/ttyUSB7");
            EXPECT_EQ(failure.SystemError(), error);
        }
    }
}

TEST(ReplyTimeout, ASilentControllerRaisesItAsTimeout) {
    const test::TempDir dir;
    const test::PseudoTerminal line; // nobody answers on the far end
    TTerminal terminal({.Resolver = FixedDevice(line.SlavePath()), .Attempts = 1});
    TTerminalConfig config;
    try {
        ReadConfig(terminal, config);
        ADD_FAILURE() << "no failure";
    } catch (const TReplyTimeout& timeout) {
        EXPECT_EQ(timeout.message(), W("Таймаут"));
        EXPECT_FALSE(timeout.EchoAlone);
    }
}

// An adapter that gives back every request with no controller behind it: the same «Таймаут»,
// but the advice sends the technician to the wires behind the adapter.
TEST(ReplyTimeout, AnEchoWithNothingBehindItIsToldApartFromSilence) {
    const test::TempDir dir;
    const test::Simulator sim({"--fault", "echo", "--fault", "silent"});
    TTerminal terminal({.Resolver = FixedDevice(sim.Link()), .Attempts = 1});
    TTerminalConfig config;
    try {
        ReadConfig(terminal, config);
        ADD_FAILURE() << "no failure";
    } catch (const TReplyTimeout& timeout) {
        EXPECT_EQ(timeout.message(), W("Таймаут"));
        EXPECT_TRUE(timeout.EchoAlone);
        const std::vector<std::string> advice =
            FailureAdvice(timeout, 1, terminal.Options().Resolver, ThisHost());
        ASSERT_EQ(advice.size(), 2u);
        EXPECT_EQ(advice[1], W("Адаптер возвращает то, что отправляет, но контроллер не отвечает: "
                               "проверьте провода A и B между адаптером и контроллером и питание "
                               "контроллера."));
    }
}

} // namespace
} // namespace dravik
