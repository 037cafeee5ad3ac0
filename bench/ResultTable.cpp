/*
 * Holds benchmark samples in a flat grid with one cell per figure and route, each cell keeping its
 * (round, value) samples and a count of failed runs. Add and AddFailure fill cells as rounds run;
 * Render then turns each cell into its median, adds ratio columns built from ratios taken within
 * the same round, and pads every column to its widest entry. Median assumes a non-empty input, and
 * Render only calls it after checking for that.
 */
#include "ResultTable.h"

#include <algorithm>

#include <fmt/format.h>

namespace bench {

// FCells is sized once here; Add and AddFailure only touch existing cells.
TResultTable::TResultTable(std::vector<TFigure> AFigures, std::vector<std::string> ARoutes)
    : FFigures(std::move(AFigures)), FRoutes(std::move(ARoutes)), FCells(FFigures.size() * FRoutes.size())
{
}

const TResultTable::TCell& TResultTable::Cell(std::size_t AFigure, std::size_t ARoute) const
{
    // Row-major by figure: with 3 routes, figure 1 and route 2 map to index 5. at() throws on an
    // out-of-range pair.
    return FCells.at(AFigure * FRoutes.size() + ARoute);
}

TResultTable::TCell& TResultTable::Cell(std::size_t AFigure, std::size_t ARoute)
{
    return FCells.at(AFigure * FRoutes.size() + ARoute);
}

void TResultTable::Add(std::size_t AFigure, std::size_t ARoute, int ARound, double AValue)
{
    Cell(AFigure, ARoute).Samples.emplace_back(ARound, AValue);
}

std::vector<double> TResultTable::TCell::Values() const
{
    std::vector<double> values;
    for (const auto& sample : Samples)
        values.push_back(sample.second);
    return values;
}

std::vector<double> TResultTable::RoundRatios(const TCell& ATop, const TCell& ABottom)
{
    std::vector<double> ratios;
    // Samples are paired by round number, not by position: with top {1:10, 2:12} and bottom {1:5,
    // 2:4} the ratios are 2 and 3.
    for (const auto& [round, top] : ATop.Samples) {
        const auto bottom = std::find_if(ABottom.Samples.begin(), ABottom.Samples.end(),
                                         [round = round](const auto& ASample) { return ASample.first == round; });
        // Rounds missing from the bottom cell, or with a zero bottom value, are skipped rather
        // than giving a division by zero.
        if (bottom != ABottom.Samples.end() && bottom->second != 0)
            ratios.push_back(top / bottom->second);
    }
    return ratios;
}

void TResultTable::AddFailure(std::size_t AFigure, std::size_t ARoute)
{
    ++Cell(AFigure, ARoute).Failures;
}

bool TResultTable::AnyFailure() const
{
    return std::any_of(FCells.begin(), FCells.end(), [](const TCell& ACell) { return ACell.Failures > 0; });
}

double TResultTable::Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    const std::size_t middle = AValues.size() / 2;
    // An even count averages the two middle values: {3,1,2,4} sorts to 1,2,3,4 and gives (2+3)/2 =
    // 2.5.
    return AValues.size() % 2 ? AValues[middle] : (AValues[middle - 1] + AValues[middle]) / 2;
}

std::string TResultTable::Render(const std::vector<std::pair<std::size_t, std::size_t>>& ARatios) const
{
    std::vector<std::string> header{"figure", "unit"};
    for (const std::string& route : FRoutes)
        header.push_back(route);
    for (const auto& [numerator, denominator] : ARatios)
        header.push_back(FRoutes.at(numerator) + "/" + FRoutes.at(denominator));

    std::vector<std::vector<std::string>> rows{header};
    bool partial = false;
    for (std::size_t figure = 0; figure < FFigures.size(); ++figure) {
        std::vector<std::string> row{FFigures[figure].Title, FFigures[figure].Unit};
        for (std::size_t route = 0; route < FRoutes.size(); ++route) {
            const TCell& cell = Cell(figure, route);
            // A cell with no samples shows "fail" if it has failures, otherwise "n/a"; Median is
            // never called on an empty cell.
            if (cell.Samples.empty()) {
                row.push_back(cell.Failures > 0 ? "fail" : "n/a");
                continue;
            }
            partial = partial || cell.Failures > 0;
            row.push_back(fmt::format("{:.{}f}{}", Median(cell.Values()), FFigures[figure].Decimals,
                                      cell.Failures > 0 ? "*" : ""));
        }
        for (const auto& [numerator, denominator] : ARatios) {
            const std::vector<double> ratios = RoundRatios(Cell(figure, numerator), Cell(figure, denominator));
            row.push_back(ratios.empty() ? "-" : fmt::format("{:.2f}", Median(ratios)));
        }
        rows.push_back(std::move(row));
    }

    // Every row has as many columns as the header, so a single widths vector covers them all.
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            // The first two columns are text, the others numbers.
            if (column < 2)
                text += fmt::format("{:<{}}  ", row[column], widths[column]);
            else
                text += fmt::format("  {:>{}}", row[column], widths[column]);
        }
        text += '\n';
    }
    if (partial)
        text += "* some runs of this figure failed; the median is of the others\n";
    return text;
}

} // namespace bench
