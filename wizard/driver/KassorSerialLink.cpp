/*
 * Opens a serial line for the emulator driver. The baud code is checked against the termios speed
 * table, the COM number is resolved to a device path, and the descriptor is set raw at that speed
 * and handed to a TKassorStreamLink. A bad code yields lrBadSettings, and each later failure
 * yields lrCannotConnect with the system's reason.
 */
#include "driver/KassorSerialLink.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <utility>

#include <fmt/format.h>

#include "driver/KassorComPorts.h"
#include "driver/KassorStreamLink.h"

namespace {

constexpr std::array<speed_t, 10> SpeedByCode{B2400,  B4800,   B9600,   B19200,  B38400,
                                              B57600, B115200, B230400, B460800, B921600};

} // namespace

TLinkOpenResult OpenKassorSerialLink(std::int32_t AComNumber, std::int32_t ABaudCode)
{
    TLinkOpenResult result;
    if (ABaudCode < 0 || ABaudCode >= static_cast<std::int32_t>(SpeedByCode.size())) {
        result.Code = lrBadSettings;
        result.Description = fmt::format("Неверные параметры связи: код скорости {}", ABaudCode);
        return result;
    }
    const auto unavailable = [&](const char* AReason) {
        result.Code = lrCannotConnect;
        result.Description = fmt::format("Нет связи: порт COM{} недоступен ({})", AComNumber, AReason);
        return std::move(result);
    };

    const auto path = ComPortDevicePath(AComNumber);
    if (!path)
        return unavailable("нет такого порта");
    // O_NONBLOCK keeps open() from waiting on modem lines and lets the stream link wait with poll
    // under its deadline; O_NOCTTY keeps the line from becoming the controlling terminal.
    platform::TFileDescriptor line(::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!line.IsValid())
        return unavailable(std::strerror(errno));
    termios tio{};
    if (::tcgetattr(line.Get(), &tio) != 0)
        return unavailable(std::strerror(errno));
    ::cfmakeraw(&tio);
    // cfmakeraw does not set these: CLOCAL ignores modem control lines and CREAD turns the
    // receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, SpeedByCode[static_cast<std::size_t>(ABaudCode)]);
    ::cfsetospeed(&tio, SpeedByCode[static_cast<std::size_t>(ABaudCode)]);
    if (::tcsetattr(line.Get(), TCSANOW, &tio) != 0)
        return unavailable(std::strerror(errno));
    ::tcflush(line.Get(), TCIOFLUSH);
    // false: a serial line is written with write(), not send().
    result.Link = std::make_unique<TKassorStreamLink>(std::move(line), false);
    return result;
}
