#include "InstallRecord.h"

namespace {

// Nothing the Linux installation does depends on an earlier one: no mark is ever set.
class TNoInstallRecord final : public IInstallRecord {
public:
    bool Has(const std::string&) override { return false; }
    void Set(const std::string&) override {}
};

} // namespace

std::unique_ptr<IInstallRecord> CreateInstallRecord(const std::string&)
{
    return std::make_unique<TNoInstallRecord>();
}
