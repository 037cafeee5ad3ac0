#pragma once

#include <cstdint>
#include <string>

// Ports that nothing uses at the moment of asking, so that a test's listeners and targets stay
// apart from every other test running on the machine. Keeps no state; any thread may call it.

enum class TPortKind { pkTcp, pkUdp };

// A port of the IPv4 address AAddress that the system hands out now. Nothing holds it afterwards:
// a test that needs a port nobody answers on (a refused connection) uses it as it is, one that
// needs a port of its own binds it at once. Throws std::runtime_error if no port can be had.
std::uint16_t FreePort(TPortKind AKind = TPortKind::pkTcp, const std::string& AAddress = "127.0.0.1");
