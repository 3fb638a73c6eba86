#include "wql/GMatrix4.h"

#include "wql/GTolerance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace wql {
namespace {

constexpr int kOrder = 4;

/// One column of the matrix followed by the same column of its inverse in the making. Eliminating by columns keeps a
/// large translation from being chosen as a pivot, which would smear it over the rotation.
using Column = std::array<double, 2 * kOrder>;

/// A difference that is nothing but the rounding of its operands is zero. That reveals dependent columns at any scale,
/// which no absolute tolerance can.
double Difference(double a, double b) {
    constexpr double kRoundingNoise = 16 * std::numeric_limits<double>::epsilon();
    return std::abs(a - b) < kRoundingNoise * std::abs(a) ? 0.0 : a - b;
}

void Eliminate(Column& column, const Column& pivotColumn, int row) {
    const double factor = column[row];
    for (int i = 0; i < 2 * kOrder; ++i)
        column[i] = Difference(column[i], factor * pivotColumn[i]);
}

bool IsFinite(const Column& column) {
    return std::ranges::all_of(column, [](double value) { return std::isfinite(value); });
}

bool ReduceToIdentity(std::array<Column, kOrder>& columns) {
    const double tolerance = GTolerance::GetInstance()->GetMatrixEpsf();
    for (int row = 0; row < kOrder; ++row) {
        const auto magnitude = [row](const Column& column) { return std::abs(column[row]); };
        std::swap(columns[row], *std::ranges::max_element(columns.begin() + row, columns.end(), {}, magnitude));

        const double pivot = columns[row][row];
        if (pivot == 0 || std::abs(pivot) < tolerance)
            return false;
        for (double& value : columns[row])
            value /= pivot;
        for (int other = 0; other < kOrder; ++other) {
            if (other != row)
                Eliminate(columns[other], columns[row], row);
        }
    }
    return std::ranges::all_of(columns, IsFinite);
}

} // namespace

bool GMatrix4::Inverse() {
    std::array<Column, kOrder> columns{};
    for (int column = 0; column < kOrder; ++column) {
        for (int row = 0; row < kOrder; ++row)
            columns[column][row] = m_elements[row][column];
        columns[column][kOrder + column] = 1;
    }
    if (!ReduceToIdentity(columns))
        return false;

    for (int column = 0; column < kOrder; ++column) {
        for (int row = 0; row < kOrder; ++row)
            m_elements[row][column] = columns[column][kOrder + row];
    }
    return true;
}

} // namespace wql
