#pragma once

#include "engine/ServiceManager.h"

// The service manager on Windows: the local service control manager, opened with the connect
// right only, and the service opened with just the right each request needs. A manager or a
// service that cannot be opened (not installed, no rights, a name it refuses) answers as "not
// installed" / "refused", never by raising. Each request opens and closes its own handles; any
// thread.
class TScmServiceControl final : public IServiceControl {
public:
    std::optional<TServiceStatus> QueryStatus(const std::string& AName) override;
    bool Start(const std::string& AName) override;
    bool SetAutoStart(const std::string& AName) override;
    std::optional<bool> StartsWithSystem(const std::string& AName) override;
};
