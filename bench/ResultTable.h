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

// Samples of every figure on every route, shown as medians with ratio columns.
class TResultTable {
public:
    TResultTable(std::vector<TFigure> AFigures, std::vector<std::string> ARoutes);

    void Add(std::size_t AFigure, std::size_t ARoute, double AValue);
    // A run that raised: the cell shows "fail" when no run of it succeeded, otherwise the median
    // of the ones that did, marked with "*".
    void AddFailure(std::size_t AFigure, std::size_t ARoute);
    bool AnyFailure() const;

    // Columns: the routes, then one ratio column per (numerator, denominator) pair of routes.
    // Cells never measured show "n/a".
    std::string Render(const std::vector<std::pair<std::size_t, std::size_t>>& ARatios) const;

    static double Median(std::vector<double> AValues);

private:
    struct TCell {
        std::vector<double> Samples;
        int Failures = 0;
    };
    const TCell& Cell(std::size_t AFigure, std::size_t ARoute) const;
    TCell& Cell(std::size_t AFigure, std::size_t ARoute);

    std::vector<TFigure> FFigures;
    std::vector<std::string> FRoutes;
    std::vector<TCell> FCells;
};

} // namespace bench
