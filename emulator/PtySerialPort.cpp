#include "PtySerialPort.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace kktemu {

namespace fs = std::filesystem;

namespace {

struct TSpeed {
    std::uint32_t Baudrate;
    speed_t Code;
};

constexpr std::array<TSpeed, 10> Speeds{{
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {921600, B921600},
}};

speed_t SpeedCode(std::uint32_t ABaudrate)
{
    for (const auto& speed : Speeds)
        if (speed.Baudrate == ABaudrate)
            return speed.Code;
    return B0;
}

[[noreturn]] void ThrowErrno(const std::string& AWhat)
{
    throw std::system_error(errno, std::generic_category(), AWhat);
}

} // namespace

bool IsLineSpeed(std::uint32_t ABaudrate)
{
    return SpeedCode(ABaudrate) != B0;
}

TPtySerialPort::TPtySerialPort(asio::io_context& AIo, TCommandProcessor& AProcessor, TRegisterModel& AModel,
                               TFaultControl& AFaults, int AComNumber, std::uint32_t ABaudrate, std::string AFolder,
                               std::function<void()> AOnReboot)
    : FIo(AIo),
      FProcessor(AProcessor),
      FModel(AModel),
      FFaults(AFaults),
      FOnReboot(std::move(AOnReboot)),
      FComNumber(AComNumber),
      FBaudrate(ABaudrate),
      FFolder(std::move(AFolder))
{
}

TPtySerialPort::~TPtySerialPort()
{
    Stop();
}

void TPtySerialPort::Start()
{
    OpenLine();
}

void TPtySerialPort::OpenLine()
{
    platform::TFileDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.IsValid())
        ThrowErrno("posix_openpt");
    if (::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0)
        ThrowErrno("unlockpt");
    std::array<char, 128> name{};
    if (::ptsname_r(master.Get(), name.data(), name.size()) != 0)
        ThrowErrno("ptsname");
    const std::string devicePath = name.data();
    platform::TFileDescriptor slave(::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.IsValid())
        ThrowErrno("open " + devicePath);

    // A raw line, so that the terminal neither echoes nor changes a byte; the driver sets the
    // speed when it opens its end.
    termios tio{};
    if (::tcgetattr(slave.Get(), &tio) != 0)
        ThrowErrno("tcgetattr");
    ::cfmakeraw(&tio);
    ::tcsetattr(slave.Get(), TCSANOW, &tio);

    platform::TFileDescriptor sessionEnd(::dup(master.Get()));
    if (!sessionEnd.IsValid())
        ThrowErrno("dup");

    // The registration names the terminal through this process's own descriptor of it, so that
    // it dangles once the process is gone, killed or not: the terminal number a killed emulator
    // leaves registered soon belongs to someone else's terminal. A rename puts it in place of an
    // earlier registration at once.
    const auto linkTarget = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(slave.Get());
    fs::create_directories(FFolder);
    FLinkPath = (fs::path(FFolder) / ("COM" + std::to_string(FComNumber))).string();
    const auto temp = FLinkPath + ".new";
    fs::remove(temp);
    fs::create_symlink(linkTarget, temp);
    fs::rename(temp, FLinkPath);

    FDevicePath = devicePath;
    FLinkTarget = linkTarget;
    FMaster = std::move(master);
    FSlave = std::move(slave);
    FSession = std::make_shared<TLinkSession<asio::posix::stream_descriptor>>(
        asio::posix::stream_descriptor(FIo, sessionEnd.Release()), *this);
    FSession->Start();
}

void TPtySerialPort::Forget(ILinkSession& ASession)
{
    if (&ASession != FSession.get())
        return; // a line already replaced
    // The driver must see its line end, as when a cable is pulled: its end of the terminal hangs
    // up once the last descriptor of the master is closed. The new terminal is registered first,
    // so that the driver's next open already finds it.
    platform::TFileDescriptor oldMaster = std::move(FMaster);
    platform::TFileDescriptor oldSlave = std::move(FSlave);
    const auto oldSession = std::move(FSession);
    try {
        OpenLine();
        std::printf("kkt-emulator: serial line COM%d dropped, now %s\n", FComNumber, FDevicePath.c_str());
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kkt-emulator: serial line COM%d is gone: %s\n", FComNumber, e.what());
    }
    if (oldSession)
        oldSession->Close();
    oldSlave.Close();
    oldMaster.Close();
}

void TPtySerialPort::Stop()
{
    if (FSession) {
        FSession->Close();
        FSession.reset();
    }
    std::error_code ec;
    if (!FLinkPath.empty() && fs::read_symlink(FLinkPath, ec) == FLinkTarget)
        fs::remove(FLinkPath, ec);
    FLinkPath.clear();
    FSlave.Close();
    FMaster.Close();
}

bool TPtySerialPort::Hears()
{
    if (FModel.Rebooting())
        return false;
    // Terminal settings asked of the master are those of the driver's end.
    termios tio{};
    if (::tcgetattr(FMaster.Get(), &tio) != 0)
        return false;
    return ::cfgetospeed(&tio) == SpeedCode(FFaults.Current().AnswerSpeed.value_or(FBaudrate));
}

} // namespace kktemu
