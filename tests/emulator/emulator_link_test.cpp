// kkt-emulator as a process, spoken to with raw bytes: bad input never takes it down.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "EmulatorProcess.h"
#include "kktlink/LinkProtocol.h"
#include "platform/FileDescriptor.h"

using namespace kktlink;

namespace {

// A blocking loopback client; reads give up after a few seconds so that a bug cannot hang the test.
class TRawClient {
public:
    // The 5 s receive timeout is set before connect, so it covers every Receive.
    explicit TRawClient(std::uint16_t APort) : FSocket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(APort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{5, 0};
        ::setsockopt(FSocket.Get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        if (::connect(FSocket.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            throw std::runtime_error("connect failed");
    }

    void Send(const TBytes& ABytes)
    {
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE; ASSERT_EQ
        // here only returns from Send, so the test goes on after a short send.
        ASSERT_EQ(::send(FSocket.Get(), ABytes.data(), ABytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(ABytes.size()));
    }

    std::optional<TFrame> Receive()
    {
        std::uint8_t buffer[512];
        for (;;) {
            // Frames already decoded from earlier reads are handed out first, so one recv that
            // carries two frames yields both on successive calls.
            if (auto frame = FDecoder.Next())
                return frame;
            const auto rc = ::recv(FSocket.Get(), buffer, sizeof(buffer), 0);
            // A timeout, an error or a closed link gives nullopt; the bytes of an incomplete frame
            // stay in the decoder.
            if (rc <= 0)
                return std::nullopt;
            FDecoder.Feed(buffer, static_cast<std::size_t>(rc));
        }
    }

private:
    platform::TFileDescriptor FSocket;
    TFrameDecoder FDecoder;
};

TBytes Status(std::uint16_t ASequence)
{
    // A status request with the given sequence number, password 30 and no payload, encoded as
    // bytes for the wire.
    return EncodeFrame(MakeRequest(ASequence, TCommand::cmGetECRStatus, 30, {}));
}

} // namespace

TEST(EmulatorLink, BadFramesGetSilenceAndTheNextGoodFrameItsAnswer)
{
    TEmulatorProcess emulator;
    TRawClient client(emulator.Port());

    auto wrongChecksum = Status(1);
    // Changing only the last byte is what makes this the wrong-checksum case.
    wrongChecksum.back() ^= 0x5A;
    const auto good = Status(2);
    // The first 8 bytes of a good frame.
    const TBytes truncated(good.begin(), good.begin() + 8);
    const TBytes garbage{0x00, 0x13, 0xA5, 0xFF, 0xFF, 0x51, 0x10, 0x20, 0xA5};

    const std::vector<std::pair<const char*, TBytes>> badInputs{
        {"wrong checksum", wrongChecksum},
        {"garbage", garbage},
        {"truncated frame", truncated},
    };
    // Sequences 11, 12 and 13 go with the three bad inputs, so each answer's sequence shows which
    // request it answers.
    std::uint16_t sequence = 10;
    for (const auto& [name, bytes] : badInputs) {
        client.Send(bytes);
        // The good frame follows the bad bytes in the same stream, so the emulator must find it,
        // answer it, and send nothing for the bad bytes before it.
        client.Send(Status(++sequence));
        const auto answer = client.Receive();
        ASSERT_TRUE(answer) << name;
        EXPECT_EQ(answer->Sequence, sequence) << name << ": the first answer is the good frame's";
        EXPECT_EQ(answer->Result(), 0) << name;
    }
    EXPECT_TRUE(emulator.Alive());
}

TEST(EmulatorLink, UnknownCommandAndBadPasswordGetResultCodes)
{
    TEmulatorProcess emulator;
    TRawClient client(emulator.Port());

    // A valid status request whose command number is then replaced by one the emulator does not
    // know.
    auto unknown = MakeRequest(1, TCommand::cmGetECRStatus, 30, {});
    unknown.Command = 0x4242;
    client.Send(EncodeFrame(unknown));
    auto answer = client.Receive();
    ASSERT_TRUE(answer);
    // The unknown command gets result 1 with a text payload; below, the wrong password 99 gets
    // result 3.
    EXPECT_EQ(answer->Result(), 1);
    EXPECT_EQ(TPayloadReader(answer->Payload).String(), "Неизвестная команда");

    client.Send(EncodeFrame(MakeRequest(2, TCommand::cmGetECRStatus, 99, {})));
    answer = client.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Result(), 3);

    // Each handled request is journalled as its sequence, the command's name and the result, in
    // order.
    EXPECT_EQ(emulator.Journal(), (std::vector<std::string>{"1 Unknown(0x4242) result=1", "2 GetECRStatus result=3"}));
}

TEST(EmulatorLink, ALinkClosedMidFrameLeavesTheEmulatorServingOthers)
{
    TEmulatorProcess emulator;
    {
        TRawClient client(emulator.Port());
        const auto frame = Status(1);
        client.Send(TBytes(frame.begin(), frame.begin() + 5));
    }
    TRawClient again(emulator.Port());
    again.Send(Status(2));
    const auto answer = again.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Sequence, 2);
    EXPECT_TRUE(emulator.Alive());
}

TEST(EmulatorLink, BadCommandLineIsRefused)
{
    // Each bad option makes the emulator exit before it writes its port file, and the constructor
    // turns that into runtime_error.
    EXPECT_THROW(TEmulatorProcess({"--fail", "NoSuchCommand=5"}), std::runtime_error);
    EXPECT_THROW(TEmulatorProcess({"--family", "zz"}), std::runtime_error);
    EXPECT_THROW(TEmulatorProcess({"--address", "::1"}), std::runtime_error) << "table 16 holds IPv4 addresses";
    EXPECT_THROW(TEmulatorProcess({"--usb-ifname", "a/b"}), std::runtime_error);
}

TEST(EmulatorLink, AFactoryPortInUseIsRefusedAtStart)
{
    TEmulatorProcess first;
    // The port the first emulator already holds: the second fails to start and the first keeps
    // running.
    EXPECT_THROW(TEmulatorProcess({"--port", std::to_string(first.Port())}), std::runtime_error);
    EXPECT_TRUE(first.Alive());
}

TEST(EmulatorLink, AnnouncesItselfByUdpAtItsInterval)
{
    const platform::TFileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(socket.IsValid());
    const int udp = socket.Get();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound to port 0 on loopback; getsockname then gives the chosen port, which is passed to the
    // emulator as its announce port.
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    socklen_t size = sizeof(addr);
    ASSERT_EQ(::getsockname(udp, reinterpret_cast<sockaddr*>(&addr), &size), 0);
    timeval tv{5, 0};
    ::setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));

    // A short announce interval of 20, so two datagrams arrive well within the 5 s receive
    // timeout.
    TEmulatorProcess emulator({"--announce-to", "127.0.0.1", "--announce-port", std::to_string(ntohs(addr.sin_port)),
                               "--announce-interval", "20"});
    // The expected datagram ends with the TCP port the emulator actually listens on.
    const auto expected = "SN:00001770100042;IP:127.0.0.1; port:" + std::to_string(emulator.Port());
    // Two identical datagrams in a row show that the announcement repeats.
    for (int i = 0; i < 2; ++i) {
        char buffer[256];
        const auto rc = ::recv(udp, buffer, sizeof(buffer), 0);
        ASSERT_GT(rc, 0);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(rc)), expected);
    }
}
