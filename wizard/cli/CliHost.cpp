#include "cli/CliHost.h"

#include "core/OrvaneError.h"

TBoxAnswer TCliHost::ShowBox(const TBox& ABox)
{
    if (ABox.Icon == TBoxIcon::biError)
        throw EOrvaneError(ABox.Text);
    if (ABox.Buttons == TBoxButtons::bbOk && FNotes)
        *FNotes << ABox.Text << "\n";
    return ABox.Buttons == TBoxButtons::bbYesNo ? TBoxAnswer::bnYes : TBoxAnswer::bnOk;
}
