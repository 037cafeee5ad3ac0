#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// One row of the table: what is measured and how it is shown.
struct TFigure {
    std::string Title;
    std::string Unit;
    int Decimals = 0;
};

// Samples of every figure on every route, one per round, shown as medians with ratio columns.
class TResultTable {
public:
    TResultTable(std::vector<TFigure> AFigures, std::vector<std::string> ARoutes);

    void Add(std::size_t AFigure, std::size_t ARoute, int ARound, double AValue);
    // A run that raised: the cell shows "fail" when no run of it succeeded, otherwise the median
    // of the ones that did, marked with "*".
    void AddFailure(std::size_t AFigure, std::size_t ARoute);
    bool AnyFailure() const;

    // Columns: the routes, then one ratio column per (numerator, denominator) pair of routes.
    // A ratio is the median of the rounds' ratios, each of two figures taken in the same round,
    // close together in time: background load that comes and goes moves both alike. Cells never
    // measured show "n/a".
    std::string Render(const std::vector<std::pair<std::size_t, std::size_t>>& ARatios) const;

    static double Median(std::vector<double> AValues);

private:
    struct TCell {
        std::vector<std::pair<int, double>> Samples; // round, value
        int Failures = 0;
        std::vector<double> Values() const;
    };
    // Empty when no round has both figures.
    static std::vector<double> RoundRatios(const TCell& ATop, const TCell& ABottom);
    const TCell& Cell(std::size_t AFigure, std::size_t ARoute) const;
    TCell& Cell(std::size_t AFigure, std::size_t ARoute);

    std::vector<TFigure> FFigures;
    std::vector<std::string> FRoutes;
    std::vector<TCell> FCells;
};

} // namespace bench
