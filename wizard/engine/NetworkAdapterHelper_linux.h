#pragma once

#include <string>
#include <vector>

// The Linux side of NetworkAdapterHelper beyond the common platform calls. Pure; any thread.
namespace adapterplatform {

struct TLinuxLink {
    std::string Alias;
    std::string Driver; // empty when the kernel names none
    std::string Interface;
};

// The adapters' names, in the order of ALinks. An adapter's name is its alias when it has one;
// else its driver's description with the interface name ("Remote NDIS based Internet Sharing
// Device (usb0)" for rndis_host, "UsbNcm Host Device (usb0)" for cdc_ncm, "<driver> (<interface>)"
// for other drivers); else the interface name. Every name is valid UTF-8, bytes that are not text
// shown as U+FFFD. Adapters that share an alias (also one that differs only in such bytes) get
// their interface name added to it, so that a name always picks a single adapter.
std::vector<std::string> LinuxAdapterNames(const std::vector<TLinuxLink>& ALinks);

} // namespace adapterplatform
