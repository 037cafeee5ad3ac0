#pragma once

// What an installation of a service did that a later installation over it must know (an
// upgrade, say), kept with the service's registration so that it goes when the service is
// removed. Single calls; used by one thread at a time.

#include <memory>
#include <string>

class IInstallRecord {
public:
    virtual ~IInstallRecord() = default;

    // Whether the mark AName was set. Raises EFerrolinkError when the record cannot be read.
    virtual bool Has(const std::string& AName) = 0;
    // Sets the mark AName. Raises EFerrolinkError when the record cannot be written.
    virtual void Set(const std::string& AName) = 0;
};

// The record of the service AServiceName on this system (InstallRecord_<os>.cpp): on Windows,
// values in the service's own registry key; on Linux none, where nothing asks for one (the
// firewall there is the administrator's).
std::unique_ptr<IInstallRecord> CreateInstallRecord(const std::string& AServiceName);
