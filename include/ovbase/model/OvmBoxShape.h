#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/BoxCache.h"
#include "ovbase/shared/OvmShape.h"

#include <array>
#include <optional>
#include <string>

namespace ovbase {

/// An oriented, coloured box that users place in a project and share. A corner of the box reaches model coordinates
/// through the box matrix and then the shape's total matrix.
class OVBASE_API OvmBoxShape : public OvmShape {
public:
    enum BoxParameter : int { kBoxParameter = kFirstDerivedParameter, kBoxMatrixParameter, kColorParameter };

    OvmBoxShape() = default;
    /// A shape that is still in a project leaves it.
    ~OvmBoxShape() override;

    static const wchar_t* GetElementTypeNameStatic() { return L"BoxShape"; }
    ShapeType GetShapeType() const override { return ShapeType::Box; }
    bool IsTransparent() const override;

    /// In the box's own frame (mm).
    const OvbBox& GetBox() const { return m_box; }
    void SetBox(const OvbBox& box);
    /// The box grown by `margin` (mm) on every side.
    OvbBox GetBoxForSearch(double margin) const;

    const OvbMatrix4& GetBoxMatrix() const { return m_boxMatrix; }
    void SetBoxMatrix(const OvbMatrix4& matrix);
    const OvbMatrix4& GetBoxMatrixInv() const;

    /// Red, green, blue and alpha from 0 to 1. Records hold 8 bits of each, and a finer change is ignored.
    const float* GetColor() const { return m_color.data(); }
    void SetColor(const float color[4]);

protected:
    const wchar_t* OnGetElementTypeName() const override { return GetElementTypeNameStatic(); }
    int OnGetRecordSchemaVersion() const override;
    int OnGetRecordRequireVersion() const override;
    void CreateTemporarySharedElement(OvmSharedElement** element) const override;
    void DisposeTemporarySharedElement(OvmSharedElement** element) const override;
    bool IsAcceptableElementType(const std::wstring& elementType) const override;
    bool SerializeRecordData(JsonObject& contents) const override;
    bool DeserializeRecordData(const JsonObject& contents, const std::wstring& elementType, int schemaVersion) override;
    void OnCompareSharedElement(const OvmSharedElement* other, ComparisonList& list) const override;
    bool OnConvertCompareParameterIDToStr(int id, std::wstring& name) const override;
    bool OnGetParameterValueStr(int id, std::wstring& text) const override;
    bool OnCopyParameter(const OvmSharedElement* other, int id) override;

    bool OnGetRoughMMBox(double box[2][3]) const override;
    bool OnGetRoughMMBoxTransformedWithMatrix(double box[2][3]) const override;
    void OnChangedMatrix() override { m_transformedRoughBox.SetDirty(); }
    void OnChangedVisibleElement() override {}

private:
    bool CompareBox(const OvbBox& box) const;
    bool CompareBoxMatrix(const OvbMatrix4& matrix) const;
    bool CompareColor(const float color[4]) const;
    void AnnounceNewExtent();

    void WriteBox(JsonObject& contents) const;
    void WriteColor(JsonObject& contents) const;
    static std::optional<OvbBox> ReadBoxByCorners(const JsonObject& contents);
    static std::optional<OvbBox> ReadBoxByCenter(const JsonObject& contents);
    void ReadColor(const JsonObject& contents);

    static const MatrixKeys kBoxMatrixKeys;

    OvbBox m_box;
    OvbMatrix4 m_boxMatrix;
    std::array<float, 4> m_color{1, 1, 1, 1};

    mutable OvbMatrix4 m_boxMatrixInv;
    mutable bool m_boxMatrixInvStale = true;
    BoxCache m_roughBox;
    BoxCache m_transformedRoughBox;
};

} // namespace ovbase
