#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/BoxCache.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hbx {
class HbxModelStatus;
class HbxOpenGLDrawAssemblyTree;
class HbxSelectionManager;
struct HbxInstance;
} // namespace hbx

namespace ovbase {

class OvmFiles;

/// A CAD model placed in a project. Its file is opened on first use; a file that does not open gives the zero box and
/// no triangles. Boxes are a minimum row and a maximum row. Call with the project-data lock held.
class OVBASE_API OvmRefModel {
public:
    static constexpr int kPolygonType = 11;

    OvmRefModel(const OvmRefModel&) = delete;
    OvmRefModel& operator=(const OvmRefModel&) = delete;
    virtual ~OvmRefModel();

    /// The cached result of CalcMMBoxTransformedWithMatrix.
    virtual bool GetMMBoxTransformedWithMatrix(double box[2][3]) const;
    /// In the model's own coordinates.
    virtual bool CalcMMBox(double box[2][3]) const;
    virtual bool CalcMMBoxTransformedWithMatrix(double box[2][3]) const;
    virtual bool GetRoughMMBoxForOctree(double box[2][3]) const;

    /// Relative to the project. After SetTotalMatrix it is derived; while the project's matrix has no inverse it cannot
    /// be (logged), and the last one stays.
    const OvbMatrix4& GetMatrix() const;
    void SetMatrix(const OvbMatrix4& matrix);
    /// The own matrix times the project's.
    const OvbMatrix4& GetTotalMatrix() const;
    void SetTotalMatrix(const OvbMatrix4& matrix);
    /// Called before the project's matrix changes, so that the model keeps its place relative to the project.
    void SetDirtyTotalMatrix();
    bool IsDirtyTotalMatrix() const { return m_totalMatrixDirty; }

    bool IsShow() const { return m_show; }
    bool IsVisibleElement() const { return m_show; }
    void SetShow(bool show);
    bool IsInHighlightInstancePath() const { return m_inHighlightInstancePath; }
    void SetInHighlightInstancePath(bool inPath) { m_inHighlightInstancePath = inPath; }

    const std::wstring& GetUUID() const { return m_uuid; }
    const std::wstring& GetBodyUniqKey() const { return m_uuid; }
    void SetUUID(const std::wstring& uuid);
    /// The CAD file's name while no name is set.
    std::wstring GetName() const;
    void SetName(const std::wstring& name) { m_name = name; }
    std::wstring GetModelName() const { return m_modelName; }
    void SetModelName(const std::wstring& name) { m_modelName = name; }

    int GetType() const { return m_type; }
    void SetType(int type) { m_type = type; }
    bool IsPolygonTypeRefModel() const { return m_type == kPolygonType; }
    bool IsGroundPolygon() const { return IsPolygonTypeRefModel() && m_groundPolygon; }
    void SetGroundPolygon(bool ground) { m_groundPolygon = ground; }

    /// Red, green, blue and alpha. Fewer bytes mean that none is set.
    const std::vector<unsigned char>& GetCustomColor() const { return m_customColor; }
    void SetCustomColor(const std::vector<unsigned char>& color) { m_customColor = color; }
    bool IsSetCustomColor() const { return m_customColor.size() >= 4; }

    /// In milliseconds, and never 0.
    std::uint32_t GetLastSemiTransparentDrawingTime() const { return m_lastSemiTransparentDrawingTime; }
    void SetLastSemiTransparentDrawingTime(std::uint32_t time) { m_lastSemiTransparentDrawingTime = time ? time : 1; }
    void ResetLastSemiTransparentDrawingTime() { m_lastSemiTransparentDrawingTime = 1; }

    const std::wstring& GetHbxFilePath() const { return m_hbxFilePath; }
    /// Closes the open model and forgets all that was derived from it.
    void SetHbxFilePath(const std::wstring& path);
    const std::wstring& GetOrgFilePath() const { return m_orgFilePath; }
    void SetOrgFilePath(const std::wstring& path) { m_orgFilePath = path; }
    const std::wstring& GetOrgExchangeFilePath() const { return m_orgExchangeFilePath; }
    void SetOrgExchangeFilePath(const std::wstring& path) { m_orgExchangeFilePath = path; }
    const std::wstring& GetOrgMultiTriangleDumpFilePath() const { return m_orgMultiTriangleDumpFilePath; }
    void SetOrgMultiTriangleDumpFilePath(const std::wstring& path) { m_orgMultiTriangleDumpFilePath = path; }
    const std::wstring& GetThumbnailFilePath() const { return m_thumbnailFilePath; }
    void SetThumbnailFilePath(const std::wstring& path) { m_thumbnailFilePath = path; }
    const std::wstring& GetTopDwgFilePath() const { return m_topDwgFilePath; }
    void SetTopDwgFilePath(const std::wstring& path) { m_topDwgFilePath = path; }

    /// Null when the model is not open and cannot or may not be opened.
    hbx::HbxModelStatus* GetHbxModel(bool allowOpen = true) const;
    const hbx::HbxInstance* GetRootInstance() const;
    hbx::HbxOpenGLDrawAssemblyTree* GetHbxAssemblyTree() const { return m_assemblyTree; }
    hbx::HbxSelectionManager* GetHbxSelectionManager() const { return m_selectionManager; }

    /// Gives x, y, z per vertex in the model's own coordinates and three indices per triangle. Level 0 is the finest;
    /// a level that a part lacks gives the nearest one it has.
    bool ConvertToTriangleSet(std::vector<double>& vertices, std::vector<unsigned long>& indices, int level) const;

    /// Whether the surface, placed by `matrix`, touches the scans of the projects being drawn. The answer is kept until
    /// a matrix changes, or projects or their point clouds come or go.
    bool IsIntersectWithPointClouds(const OvbMatrix4& matrix, bool visibleScansOnly) const;
    /// x, y, z in the model's own coordinates for each hit of the last test with that flag.
    const std::vector<float>& GetPointIntersect(bool visibleScansOnly) const;
    /// Negative until an intersection test has sampled the surface.
    double GetSurfaceArea() const { return m_surfaceArea; }

protected:
    friend class OvmFiles;

    explicit OvmRefModel(OvmFiles* owner);

    void OpenHbxModel() const;
    void CloseHbxModel();
    void ClearSamplePoints();

private:
    struct IntersectionQuery {
        unsigned structureChangeCount = 0;
        std::uint64_t contentChanges = 0;
        OvbMatrix4 ownMatrix;
        OvbMatrix4 placement;

        bool Matches(const IntersectionQuery& other) const;
    };

    struct Intersection {
        std::optional<IntersectionQuery> query;
        std::vector<float> hits;
    };

    void OnBoxChanged();
    void SampleSurface() const;
    std::vector<float> DetectHits(const OvbMatrix4& placement, bool visibleScansOnly) const;

    OvmFiles* m_owner;
    std::wstring m_uuid;
    std::wstring m_name;
    std::wstring m_modelName;
    int m_type = 0;
    bool m_groundPolygon = false;
    bool m_show = true;
    bool m_inHighlightInstancePath = false;
    std::vector<unsigned char> m_customColor;
    std::uint32_t m_lastSemiTransparentDrawingTime = 1;

    std::wstring m_hbxFilePath;
    std::wstring m_orgFilePath;
    std::wstring m_orgExchangeFilePath;
    std::wstring m_orgMultiTriangleDumpFilePath;
    std::wstring m_thumbnailFilePath;
    std::wstring m_topDwgFilePath;

    mutable OvbMatrix4 m_matrix;
    mutable OvbMatrix4 m_totalMatrix;
    mutable bool m_matrixDirty = false;
    mutable bool m_totalMatrixDirty = true;
    BoxCache m_transformedBox;

    mutable hbx::HbxModelStatus* m_model = nullptr;
    mutable bool m_openRefused = false;
    hbx::HbxOpenGLDrawAssemblyTree* m_assemblyTree = nullptr;
    hbx::HbxSelectionManager* m_selectionManager = nullptr;

    mutable std::vector<float> m_samplePoints;
    mutable double m_surfaceArea = -1.0;
    /// Indexed by the visible-scans-only flag.
    mutable std::array<Intersection, 2> m_intersections;
};

} // namespace ovbase
