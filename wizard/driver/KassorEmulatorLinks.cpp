// The emulator driver's links on Linux: TCP sockets and the serial lines kkt-emulator registers.
#include <algorithm>

#include "driver/KassorEmulatorBackend.h"
#include "driver/KassorSerialLink.h"
#include "driver/KassorTcpLink.h"

TLinkOpenResult OpenKassorLink(const TKassorProperties& AProps, std::uint32_t ATimeoutMs)
{
    if (AProps.ConnectionType == ctSerial)
        return OpenKassorSerialLink(AProps.ComNumber, AProps.BaudRate);
    auto connectTimeout = ATimeoutMs;
    if (AProps.TCPConnectionTimeout > 0)
        connectTimeout =
            std::min<std::uint32_t>(connectTimeout, static_cast<std::uint32_t>(AProps.TCPConnectionTimeout));
    return OpenKassorTcpLink(AProps.IPAddress, AProps.TCPPort, connectTimeout);
}
