/*
 * Holds the dialog's view and the proposal; Chosen returns the typed fields only while Custom is
 * set, otherwise the proposal with DefaultMask, so edits made before unticking are dropped.
 */
#include "flow/AdapterDialogPresenter.h"

#include "flow/Texts.h"

TAdapterDialogPresenter::TAdapterDialogPresenter(const std::string& AProposal) : FProposal(AProposal)
{
    FView.DefaultChoice = texts::AdapterDefaultChoice(AProposal);
    FView.Address = AProposal;
    FView.Mask = DefaultMask;
}

void TAdapterDialogPresenter::SetCustom(bool ACustom)
{
    FView.Custom = ACustom;
    FView.CustomFieldsEnabled = ACustom;
}

TAdapterAddress TAdapterDialogPresenter::Chosen() const
{
    if (FView.Custom)
        return {FView.Address, FView.Mask};
    return {FProposal, DefaultMask};
}
