#pragma once

#include <string>

// The Linux side of NetworkAdapterHelper beyond the common platform calls. Pure; any thread.
namespace adapterplatform {

// A Linux adapter's name: its alias when it has one; else its driver's description with the
// interface name ("Remote NDIS based Internet Sharing Device (usb0)" for rndis_host, "UsbNcm Host
// Device (usb0)" for cdc_ncm, "<driver> (<interface>)" for other drivers); else the interface name.
std::string LinuxAdapterName(const std::string& AAlias, const std::string& ADriver, const std::string& AInterface);

} // namespace adapterplatform
