#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/shared/OvmSharedElement.h"

#include <string>

namespace ovbase {

class OvmFiles;

/// A shared solid placed in a project. Its placement is held twice, relative to the project and in model coordinates;
/// the one set last holds, and the other is derived from it on demand. Outside a project nothing can be derived: asking
/// for the other one logs an error and gives the one that was set.
///
/// The const operations fill caches, so hold the project-data lock while another thread may draw.
class OVBASE_API OvmShape : public OvmSharedElement {
public:
    enum class ShapeType : int { Box = 0 };

    /// Ids for comparing, showing and copying. Derived shapes go on from kFirstDerivedParameter.
    enum ShapeParameter : int {
        kTotalMatrixParameter = 0,
        kNameParameter = 1,
        kVisibleParameter = 2,
        kPickableParameter = 3,
        kFirstDerivedParameter = 4,
    };

    OvmShape() = default;
    OvmShape(const OvmShape&) = delete;
    OvmShape& operator=(const OvmShape&) = delete;
    ~OvmShape() override;

    virtual ShapeType GetShapeType() const = 0;
    virtual bool IsTransparent() const = 0;

    /// Null, and -1, while the shape is in no project.
    OvmFiles* GetFiles() const { return m_files; }
    int GetIndex() const { return m_index; }
    /// Whether the project created the shape, and so deletes it on removal.
    bool IsManaged() const { return m_managed; }

    /// Relative to the project. While it must be derived and the project's matrix has no inverse, it cannot be
    /// (logged), and the last one stays.
    const OvbMatrix4& GetMatrix() const;
    void SetMatrix(const OvbMatrix4& matrix);
    /// In model coordinates: the shape's matrix followed by the project's.
    const OvbMatrix4& GetTotalMatrix() const;
    void SetTotalMatrix(const OvbMatrix4& matrix);
    const OvbMatrix4& GetTotalMatrixInv() const;
    /// Call it before the project's matrix changes: the shape then keeps its place relative to the project. It drops
    /// whatever was derived from the total matrix, and does not count as a modification.
    void SetDirtyTotalMatrix();
    bool IsDirtyTotalMatrix() const { return m_totalMatrixStale; }

    const std::wstring& GetName() const { return m_name; }
    void SetName(const std::wstring& name) override;
    bool IsVisibleElement() const { return m_visible; }
    void SetVisibleElement(bool visible);
    bool IsShow() const { return IsVisibleElement(); }
    void SetShow(bool show) { SetVisibleElement(show); }
    bool IsVisibleElementForDraw() const { return m_visible && !IsTemporaryHiddenElement(); }
    bool IsPickable() const { return m_pickable; }
    void SetPickable(bool pickable);
    /// Key of the body that stands for the shape in the instance tree. It is not shared.
    const std::wstring& GetBodyUniqKey() const { return m_bodyUniqKey; }
    void SetBodyUniqKey(const std::wstring& key);

    /// Minimum and maximum corner (mm) before the total matrix.
    bool GetRoughMMBox(double box[2][3]) const { return OnGetRoughMMBox(box); }
    bool CalcMMBox(double box[2][3]) const { return OnGetRoughMMBox(box); }
    /// The same in model coordinates.
    bool GetRoughMMBoxTransformedWithMatrix(double box[2][3]) const {
        return OnGetRoughMMBoxTransformedWithMatrix(box);
    }
    bool GetRoughMMBoxForOctree(double box[2][3]) const { return OnGetRoughMMBoxTransformedWithMatrix(box); }
    bool CalcMMBoxTransformedWithMatrix(double box[2][3]) const { return OnGetRoughMMBoxTransformedWithMatrix(box); }

protected:
    bool SerializeRecordData(JsonObject& contents) const override;
    bool DeserializeRecordData(const JsonObject& contents, const std::wstring& elementType, int schemaVersion) override;
    void OnCompareSharedElement(const OvmSharedElement* other, ComparisonList& list) const override;
    bool OnConvertCompareParameterIDToStr(int id, std::wstring& name) const override;
    bool OnGetParameterValueStr(int id, std::wstring& text) const override;
    bool OnCopyParameter(const OvmSharedElement* other, int id) override;

    virtual bool OnGetRoughMMBox(double box[2][3]) const = 0;
    virtual bool OnGetRoughMMBoxTransformedWithMatrix(double box[2][3]) const = 0;
    /// The total matrix is no longer what it was: drop what was derived from it.
    virtual void OnChangedMatrix() = 0;
    virtual void OnChangedVisibleElement() = 0;

    /// Tells the project that the space the shape takes up has changed.
    void SetDirtyExtent();

    /// The keys of a matrix: one for all of it since serialiser version 3, two before.
    struct MatrixKeys {
        const wchar_t* whole;
        const wchar_t* firstRows;
        const wchar_t* translationRow;
    };
    /// Versions 1 and 2 write and read the old keys; version 3 still reads them when the new ones are missing.
    static bool WritesOldKeys() { return SERIALIZER_VERSION == 1 || SERIALIZER_VERSION == 2; }
    static bool ReadsOldKeys() { return WritesOldKeys() || SERIALIZER_VERSION == 3; }
    static void WriteVersionedMatrix(JsonObject& contents, const MatrixKeys& keys, const OvbMatrix4& matrix);
    static bool ReadVersionedMatrix(const JsonObject& contents, const MatrixKeys& keys, OvbMatrix4& matrix);

private:
    friend class OvmFiles;

    /// The project's bookkeeping: null and -1 on removal, the same project and a new index on renumbering.
    void SetOwner(OvmFiles* files, int index);

    void MarkDerivedMatricesStale();
    void AnnounceNewPlacement();
    bool CompareMatrix(const OvbMatrix4& matrix) const;
    bool CompareTotalMatrix(const OvbMatrix4& matrix) const;
    bool CompareName(const std::wstring& name) const { return m_name == name; }
    bool CompareVisibleElement(bool visible) const { return m_visible == visible; }
    bool ComparePickable(bool pickable) const { return m_pickable == pickable; }

    static const MatrixKeys kTotalMatrixKeys;

    OvmFiles* m_files = nullptr;
    bool m_managed = false;
    int m_index = -1;

    mutable OvbMatrix4 m_matrix;
    mutable OvbMatrix4 m_totalMatrix;
    mutable OvbMatrix4 m_totalMatrixInv;
    mutable bool m_matrixStale = false;
    mutable bool m_totalMatrixStale = true;
    mutable bool m_totalMatrixInvStale = true;
    bool m_totalMatrixSetLast = false;

    std::wstring m_bodyUniqKey;
    std::wstring m_name;
    bool m_visible = true;
    bool m_pickable = true;
};

} // namespace ovbase
