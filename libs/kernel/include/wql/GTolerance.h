#pragma once

#include <atomic>

namespace wql {

/// The process-wide tolerances of the kernel's geometry. Any thread may read or set them.
class GTolerance {
public:
    /// Never null.
    static GTolerance* GetInstance();

    /// Magnitude below which a matrix pivot, a homogeneous weight or a divisor counts as zero.
    double GetMatrixEpsf() const { return m_matrixEps.load(std::memory_order_relaxed); }
    void SetMatrixEpsf(double tolerance) { m_matrixEps.store(tolerance, std::memory_order_relaxed); }

private:
    GTolerance() = default;

    std::atomic<double> m_matrixEps{1e-12};
};

} // namespace wql
