#include "ovbase/model/OvmLane.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "wql/WquFilePath.h"
#include "wql/WquUnicodeUtil.h"

namespace ovbase {

OvmLane::~OvmLane() = default;

std::wstring OvmLane::GetName() const {
    if (!m_name.empty())
        return m_name;
    const wql::WquFilePath path(OrvaneBaseEnv::ConvertStringUCS2IntoWquString(m_path));
    return wql::WquUnicodeUtil::ConvertStringAcpIntoUCS2(path.GetFileName());
}

void OvmLane::SetUUID(const std::wstring& uuid) {
    if (uuid == m_uuid)
        return;
    m_uuid = uuid;
    if (m_owner)
        m_owner->SetDirtyInstTreeMapping();
}

} // namespace ovbase
