#include "ovbase/model/OvmRefPoint.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmNote.h"

#include <algorithm>
#include <vector>

namespace ovbase {
namespace {

// All in mm.
constexpr double kMinHalfSize = 10.0;
constexpr double kFlatMarkerSize = 100.0;
constexpr double kBuiltInRadius = 200.0;

bool CalcCube(const OvbCoord3& centre, double radius, double box[2][3]) {
    if (!box)
        return false;
    const double half = std::max(kMinHalfSize, radius);
    const OvbVector3 reach(half, half, half);
    (centre - reach).GetComponents(box[0]);
    (centre + reach).GetComponents(box[1]);
    return true;
}

} // namespace

OvmRefPoint::~OvmRefPoint() {
    SetChildNote(nullptr);
}

void OvmRefPoint::SetChildNote(OvmNote* note) {
    if (m_childNote) {
        m_childNote->ClearParentRefPointPtr();
        std::erase(m_childNote->m_holders, this);
    }
    m_childNote = note;
    if (note)
        note->m_holders.push_back(this);
}

void OvmRefPoint::SetBodyUniqKey(const std::wstring& key) {
    if (key == m_bodyKey)
        return;
    m_bodyKey = key;
    if (m_owner)
        m_owner->SetDirtyInstTreeMapping();
}

const OvbMatrix4& OvmRefPoint::GetTotalMatrix() const {
    static constexpr OvbMatrix4 kIdentity;
    return m_owner ? m_owner->GetMatrix() : kIdentity;
}

bool OvmRefPoint::CalcMMBox(double box[2][3]) const {
    return CalcCube(m_data.coordinates, m_data.radius, box);
}

bool OvmRefPoint::CalcMMBoxTransformedWithMatrix(double box[2][3]) const {
    return CalcCube(m_data.coordinates * GetTotalMatrix(), m_data.radius, box);
}

double OvmRefPoint::GetBaseScale() const {
    if (m_data.type != Impl::kSphere && m_data.type != Impl::kLocalSphere)
        return kFlatMarkerSize;
    return 2.0 * (m_data.radius > 0.0 ? m_data.radius : GetDefaultRadius());
}

double OvmRefPoint::GetDefaultRadius() {
    static const double radius = [] {
        double configured = 0.0;
        const bool found =
            OrvaneBaseEnv::ReadUserConfig(L"ReferencePoint", L"DefaultRadius", configured, nullptr, true);
        return found ? configured : kBuiltInRadius;
    }();
    return radius;
}

} // namespace ovbase
