#pragma once

#include <string>

// The adapter dialog, shown when a search found no register while the PC has a register's USB
// network adapter: give the adapter the proposed address, or an address and mask of one's own.
// Flow's thread.

struct TAdapterDialogView {
    std::string DefaultChoice;
    bool Custom = false;
    // The address and mask fields follow the own-parameters choice.
    bool CustomFieldsEnabled = false;
    std::string Address;
    std::string Mask;
};

// The address and mask the adapter is given.
struct TAdapterAddress {
    std::string Address;
    std::string Mask;
};

class TAdapterDialogPresenter {
public:
    static constexpr const char* DefaultMask = "255.255.255.0";

    // AProposal: the first free address of the adapters' network (DefaultAdapterAddress).
    explicit TAdapterDialogPresenter(const std::string& AProposal);

    const TAdapterDialogView& View() const { return FView; }

    void SetCustom(bool ACustom);
    void SetAddress(const std::string& AText) { FView.Address = AText; }
    void SetMask(const std::string& AText) { FView.Mask = AText; }

    // What the choice gives: the entered fields for one's own parameters, else the proposal.
    TAdapterAddress Chosen() const;

private:
    std::string FProposal;
    TAdapterDialogView FView;
};
