#include "ovbase/shared/OvmShape.h"

#include "model/OwnMatrix.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"

namespace ovbase {
namespace {

constexpr const wchar_t* kNameKey = L"name";
constexpr const wchar_t* kVisibleKey = L"visible";
constexpr const wchar_t* kPickableKey = L"pickable";

bool RecordsHaveNames() {
    return OvmSharedElement::SERIALIZER_VERSION != 1;
}

} // namespace

const OvmShape::MatrixKeys OvmShape::kTotalMatrixKeys{L"transformMatrix", L"shapeMatrix3", L"shapeMatrixTr"};

OvmShape::~OvmShape() {
    if (m_files || m_index >= 0)
        LogError("DO NOT DESTRUCT AN INSTANCE THAT HAS NOT BEEN UNREGISTERED FROM OvmFiles!!!");
}

const OvbMatrix4& OvmShape::GetMatrix() const {
    if (m_matrixStale) {
        if (!m_files) {
            LogError("a shape outside a project has only its total matrix");
            return m_totalMatrix;
        }
        // While the project matrix has no inverse, the shape keeps its last own matrix and its total matrix holds.
        const std::optional<OvbMatrix4> own = OwnMatrixFromTotal(m_totalMatrix, m_files->GetMatrix());
        if (!own)
            return m_matrix;
        m_matrix = *own;
        m_matrixStale = false;
    }
    return m_matrix;
}

const OvbMatrix4& OvmShape::GetTotalMatrix() const {
    if (m_totalMatrixStale) {
        if (!m_files) {
            LogError("a shape outside a project has no total matrix");
            return m_matrix;
        }
        m_totalMatrix = m_matrix * m_files->GetMatrix();
        m_totalMatrixStale = false;
        m_totalMatrixInvStale = true;
    }
    return m_totalMatrix;
}

const OvbMatrix4& OvmShape::GetTotalMatrixInv() const {
    if (m_totalMatrixInvStale) {
        m_totalMatrixInv = GetTotalMatrix();
        m_totalMatrixInvStale = !m_totalMatrixInv.Inverse();
    }
    return m_totalMatrixInv;
}

void OvmShape::SetMatrix(const OvbMatrix4& matrix) {
    if (CompareMatrix(matrix))
        return;
    m_matrix = matrix;
    m_totalMatrixSetLast = false;
    AnnounceNewPlacement();
}

void OvmShape::SetTotalMatrix(const OvbMatrix4& matrix) {
    if (CompareTotalMatrix(matrix))
        return;
    m_totalMatrix = matrix;
    m_totalMatrixSetLast = true;
    AnnounceNewPlacement();
}

void OvmShape::SetDirtyTotalMatrix() {
    m_matrix = GetMatrix();
    // When the own matrix cannot be derived, the shape keeps its place in the model rather than in the project.
    m_totalMatrixSetLast = m_matrixStale && m_files;
    MarkDerivedMatricesStale();
}

void OvmShape::SetOwner(OvmFiles* files, int index) {
    const bool entersProject = files && files != m_files;
    m_files = files;
    m_index = index;
    if (entersProject)
        MarkDerivedMatricesStale();
}

void OvmShape::MarkDerivedMatricesStale() {
    m_matrixStale = m_totalMatrixSetLast;
    m_totalMatrixStale = !m_totalMatrixSetLast;
    m_totalMatrixInvStale = true;
    OnChangedMatrix();
}

void OvmShape::AnnounceNewPlacement() {
    SetDirtyExtent();
    MarkDerivedMatricesStale();
    OnModifiedElement();
}

void OvmShape::SetDirtyExtent() {
    if (!m_files)
        return;
    m_files->SetDirtyShapeOctree();
    m_files->SetDirtyMMBox();
}

bool OvmShape::CompareMatrix(const OvbMatrix4& matrix) const {
    return GetMatrix().IsEqualMatrix(matrix, kTolerance);
}

bool OvmShape::CompareTotalMatrix(const OvbMatrix4& matrix) const {
    return GetTotalMatrix().IsEqualMatrix(matrix, kTolerance);
}

void OvmShape::SetName(const std::wstring& name) {
    if (CompareName(name))
        return;
    m_name = name;
    OnModifiedElement();
}

void OvmShape::SetVisibleElement(bool visible) {
    if (CompareVisibleElement(visible))
        return;
    m_visible = visible;
    if (m_files)
        m_files->SetDirtyVisibleMMBox();
    OnModifiedElement();
}

void OvmShape::SetPickable(bool pickable) {
    if (ComparePickable(pickable))
        return;
    m_pickable = pickable;
    OnModifiedElement();
}

void OvmShape::SetBodyUniqKey(const std::wstring& key) {
    if (m_bodyUniqKey == key)
        return;
    m_bodyUniqKey = key;
    if (m_files)
        m_files->SetDirtyInstTreeMapping();
}

void OvmShape::WriteVersionedMatrix(JsonObject& contents, const MatrixKeys& keys, const OvbMatrix4& matrix) {
    if (WritesOldKeys()) {
        ToBeDelete_Test_WriteMatrix(contents, keys.firstRows, matrix);
        ToBeDelete_Test_WriteMatrixTr(contents, keys.translationRow, matrix);
    } else {
        WriteMatrix(contents, keys.whole, matrix);
    }
}

bool OvmShape::ReadVersionedMatrix(const JsonObject& contents, const MatrixKeys& keys, OvbMatrix4& matrix) {
    if (!WritesOldKeys() && ReadMatrix(contents, keys.whole, matrix))
        return true;
    return ReadsOldKeys() && ToBeDelete_Test_ReadMatrix(contents, keys.firstRows, matrix) &&
           ToBeDelete_Test_ReadMatrixTr(contents, keys.translationRow, matrix);
}

bool OvmShape::SerializeRecordData(JsonObject& contents) const {
    if (RecordsHaveNames())
        WriteString(contents, kNameKey, m_name);
    WriteVersionedMatrix(contents, kTotalMatrixKeys, GetTotalMatrix());
    WriteBoolean(contents, kVisibleKey, m_visible);
    WriteBoolean(contents, kPickableKey, m_pickable);
    return true;
}

bool OvmShape::DeserializeRecordData(const JsonObject& contents, const std::wstring&, int) {
    if (std::wstring name; RecordsHaveNames() && ReadString(contents, kNameKey, name))
        SetName(name);
    if (OvbMatrix4 matrix; ReadVersionedMatrix(contents, kTotalMatrixKeys, matrix))
        SetTotalMatrix(matrix);
    if (bool visible = false; ReadBoolean(contents, kVisibleKey, visible))
        SetVisibleElement(visible);
    if (bool pickable = false; ReadBoolean(contents, kPickableKey, pickable))
        SetPickable(pickable);
    return true;
}

void OvmShape::OnCompareSharedElement(const OvmSharedElement* other, ComparisonList& list) const {
    const auto* shape = dynamic_cast<const OvmShape*>(other);
    if (!shape)
        return;
    list.emplace_back(kNameParameter, CompareName(shape->m_name));
    list.emplace_back(kTotalMatrixParameter, CompareTotalMatrix(shape->GetTotalMatrix()));
    list.emplace_back(kVisibleParameter, CompareVisibleElement(shape->m_visible));
    list.emplace_back(kPickableParameter, ComparePickable(shape->m_pickable));
}

bool OvmShape::OnConvertCompareParameterIDToStr(int id, std::wstring& name) const {
    switch (id) {
    case kTotalMatrixParameter: name = L"[D]Total Matrix"; return true;
    case kNameParameter: name = L"[D]Name"; return true;
    case kVisibleParameter: name = L"[D]Visible"; return true;
    case kPickableParameter: name = L"[D]Pickable"; return true;
    default: return OvmSharedElement::OnConvertCompareParameterIDToStr(id, name);
    }
}

bool OvmShape::OnGetParameterValueStr(int id, std::wstring& text) const {
    switch (id) {
    case kTotalMatrixParameter: text = ConvertMatrixToString(GetTotalMatrix()); return true;
    case kNameParameter: text = m_name; return true;
    case kVisibleParameter: text = ConvertBooleanToString(m_visible); return true;
    case kPickableParameter: text = ConvertBooleanToString(m_pickable); return true;
    default: return OvmSharedElement::OnGetParameterValueStr(id, text);
    }
}

bool OvmShape::OnCopyParameter(const OvmSharedElement* other, int id) {
    if (const auto* shape = dynamic_cast<const OvmShape*>(other)) {
        switch (id) {
        case kTotalMatrixParameter: SetTotalMatrix(shape->GetTotalMatrix()); return true;
        case kNameParameter: SetName(shape->m_name); return true;
        case kVisibleParameter: SetVisibleElement(shape->m_visible); return true;
        case kPickableParameter: SetPickable(shape->m_pickable); return true;
        default: break;
        }
    }
    return OvmSharedElement::OnCopyParameter(other, id);
}

} // namespace ovbase
