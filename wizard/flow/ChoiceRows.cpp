/*
 * Turns each work-type or Wi-Fi-mode choice into a title and integer pair in the input order; an
 * empty list gives no rows.
 */
#include "flow/ChoiceRows.h"

TChoiceRows ChoiceRows(const std::vector<TWorkTypeChoice>& AChoices)
{
    TChoiceRows rows;
    for (const auto& choice : AChoices)
        rows.emplace_back(choice.Title, choice.Value);
    return rows;
}

TChoiceRows ChoiceRows(const std::vector<TWifiModeChoice>& AChoices)
{
    TChoiceRows rows;
    for (const auto& choice : AChoices)
        rows.emplace_back(choice.Title, choice.Mode);
    return rows;
}
