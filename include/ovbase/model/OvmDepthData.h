#pragma once

#include "ovbase/foundation/Cached.h"
#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <string>
#include <utility>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvmPointCloudInternal;

/// What the two compact descriptions of a structured scan have in common. They let the collision detection test a body
/// against a scan without touching its points, and are stored in the ".dpm" file beside the cloud's.
///
/// While one is linked to a cloud, its show flag and matrices are the cloud's, and setting its own logs an error.
class OVBASE_API OvmDepthData {
public:
    /// Nearest and farthest distance of the points in a cell, in mm; (FLT_MAX, 0) when it has none.
    using Cell = std::pair<float, float>;
    using Grid = std::vector<std::vector<Cell>>;

    OvmDepthData(const OvmDepthData&) = delete;
    OvmDepthData& operator=(const OvmDepthData&) = delete;

    /// Position in the project's array.
    int GetIndex() const { return m_index; }
    bool HasData() const { return m_hasData; }
    void SetDpmFilePath(const std::wstring& path) { m_path = path; }
    const std::wstring& GetDpmFilePath() const { return m_path; }

    void SetShow(bool show);
    bool IsShow() const;
    void SetMatrix(const OvbMatrix4& matrix);
    const OvbMatrix4& GetMatrix() const;
    const OvbMatrix4& GetTotalMatrix() const;
    const OvbMatrix4& GetTotalMatrixInv() const;
    void SetDirtyTotalMatrix();

protected:
    explicit OvmDepthData(OvmFiles* owner) : m_owner(owner) {}
    virtual ~OvmDepthData();

    OvmPointCloudInternal* m_cloud = nullptr;
    bool m_hasData = false;

private:
    friend class OvmFiles;
    friend class OvmPointCloudInternal;

    OvmFiles* m_owner;
    int m_index = -1;
    std::wstring m_path;
    bool m_show = true;
    OvbMatrix4 m_matrix;
    Cached<OvbMatrix4> m_totalMatrix;
    Cached<OvbMatrix4> m_totalMatrixInv;
};

} // namespace ovbase
