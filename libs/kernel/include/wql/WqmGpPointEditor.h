#pragma once

#include <cstdint>

namespace wql {

class WqmPointCloud;

/// Receives the points of WqmPointCloud::DoForPoint, in index order, on the calling thread.
/// Boxes and positions are in the cloud's own coordinates.
class WqmGpPointEditorBase {
public:
    virtual ~WqmGpPointEditorBase() = default;

    /// Asked for each node with points, before anything under it. Negative skips the subtree, 0 looks closer (at the
    /// children, or at each point through CheckPoint), positive takes all its points without further questions.
    virtual int CheckNodeBox(const float /*box*/[2][3]) { return 0; }

    /// Negative skips the point.
    virtual int CheckPoint(const float /*position*/[3]) { return 1; }

    /// 0 goes on; any other status ends the walk as a failure.
    virtual int DoForPoint(std::uint64_t index, const float position[3]) = 0;

    /// Polled before each node and every few hundred points. True ends the walk, which is not a failure.
    virtual bool CheckAborted() { return false; }

    /// The cloud being walked; null outside a walk.
    const WqmPointCloud* GetPointCloud() const { return m_pointCloud; }

private:
    friend class WqmPointCloud;

    const WqmPointCloud* m_pointCloud = nullptr;
};

/// An editor that is told only each point's index and reads what it needs from GetPointCloud().
class WqmGpPointEditor : public WqmGpPointEditorBase {
public:
    /// 0 goes on; any other status ends the walk as a failure.
    virtual int DoForPointIndex(std::uint64_t index) = 0;

    int DoForPoint(std::uint64_t index, const float /*position*/[3]) final { return DoForPointIndex(index); }
};

} // namespace wql
