#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/BoxCache.h"

#include <string>

namespace ovbase {

class OvbBox;
class OvmFiles;

/// A 2D drawing laid into a project. The library keeps its identity and placement; a host that can read the drawing
/// derives from this class (see OvmFiles::OnCreateDwgModel). Boxes are a minimum row and a maximum row.
class OVBASE_API OvmDwgModel {
public:
    OvmDwgModel(const OvmDwgModel&) = delete;
    OvmDwgModel& operator=(const OvmDwgModel&) = delete;
    virtual ~OvmDwgModel();

    /// For the host to supply; all answer false here.
    virtual bool OpenDwgModel() const;
    virtual bool IsOpenedDwgModel() const;
    virtual bool GetRoughMMBox(OvbBox& box) const;
    virtual bool UpdateRoughMMBox(const OvbBox& box) const;
    virtual bool IsDirtyMMBox() const;

    /// The cached result of CalcMMBoxTransformedWithMatrix.
    virtual bool GetMMBoxTransformedWithMatrix(double box[2][3]) const;
    /// In the drawing's own coordinates. False only when the box is out of date and the drawing does not open.
    virtual bool CalcMMBox(double box[2][3]) const;
    virtual bool CalcMMBoxTransformedWithMatrix(double box[2][3]) const;
    virtual bool GetRoughMMBoxForOctree(double box[2][3]) const;

    bool IsShow() const { return m_show; }
    bool IsVisibleElement() const { return m_show; }
    void SetShow(bool show);

    std::wstring GetName() const { return m_name; }
    void SetName(const std::wstring& name) { m_name = name; }
    const std::wstring& GetUUID() const { return m_uuid; }
    const std::wstring& GetBodyUniqKey() const { return m_uuid; }
    void SetUUID(const std::wstring& uuid);

    const std::wstring& GetDwgFilePath() const { return m_dwgFilePath; }
    void SetDwgFilePath(const std::wstring& path);
    const std::wstring& GetOrgFilePath() const { return m_orgFilePath; }
    void SetOrgFilePath(const std::wstring& path) { m_orgFilePath = path; }

    /// As stored in the project file; it takes no part in the total matrix.
    const OvbMatrix4& GetInstancePathMatrix() const { return m_instancePathMatrix; }
    void SetInstancePathMatrix(const OvbMatrix4& matrix);
    /// Relative to the project.
    const OvbMatrix4& GetTransMatrix() const { return m_transMatrix; }
    void SetTransMatrix(const OvbMatrix4& matrix);
    /// The trans matrix times the project's. Setting it leaves the trans matrix alone.
    const OvbMatrix4& GetTotalMatrix() const;
    void SetTotalMatrix(const OvbMatrix4& matrix);
    void SetDirtyTotalMatrix();
    bool IsDirtyTotalMatrix() const { return m_totalMatrixDirty; }

protected:
    friend class OvmFiles;

    /// `owner` must not be null.
    explicit OvmDwgModel(OvmFiles* owner);

    /// The moment to close the old drawing.
    virtual void OnPreChangeDwgFilePath();

private:
    void OnBoxChanged();

    OvmFiles* m_owner;
    bool m_show = true;
    std::wstring m_name;
    std::wstring m_uuid;
    std::wstring m_dwgFilePath;
    std::wstring m_orgFilePath;

    OvbMatrix4 m_instancePathMatrix;
    OvbMatrix4 m_transMatrix;
    mutable OvbMatrix4 m_totalMatrix;
    mutable bool m_totalMatrixDirty = true;
    BoxCache m_transformedBox;
};

} // namespace ovbase
