#include "ovbase/model/OvmNote.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmRefPoint.h"
#include "ovbase/model/OvuCalcMMBox.h"

#include <utility>

namespace ovbase {

OvmNote::OvmNote(OvmFiles* owner) : m_owner(owner) {}

OvmNote::~OvmNote() {
    while (!m_holders.empty())
        m_holders.back()->SetChildNote(nullptr);
}

void OvmNote::CreateTemporarySharedElement(OvmSharedElement** element) const {
    if (element)
        *element = new OvmNote(nullptr);
}

void OvmNote::DisposeTemporarySharedElement(OvmSharedElement** element) const {
    if (element)
        delete dynamic_cast<OvmNote*>(std::exchange(*element, nullptr));
}

void OvmNote::SetParentRefPointPtr(OvmRefPoint* point) {
    if (m_parentPoint)
        m_parentPoint->SetChildNote(nullptr);
    if (point)
        point->SetChildNote(this);
    m_parentPoint = point;
}

bool OvmNote::IsShowForDraw() const {
    return OnIsShow() && !IsTemporaryHiddenElement() && (!m_parentPoint || m_parentPoint->IsShow());
}

const OvvNoteDrawSetting& OvmNote::GetNoteDrawSettingForDraw() const {
    return m_useCommon && m_owner ? m_owner->GetNoteDrawCommonSetting() : m_setting;
}

bool OvmNote::GetForceDrawBitmapTop() const {
    return !m_owner || m_owner->GetForceDrawNoteBitmapTop();
}

void OvmNote::OnSetNoteFontMode(int mode) {
    m_setting.SetNoteFontMode(static_cast<OvvNoteDrawSetting::AN_NOTE_FONT_MODE>(mode));
}

void OvmNote::OnSetText(const std::wstring& text) {
    m_text = text;
    SetStringBitmap({});
}

void OvmNote::OnSetPosition(const OvbCoord3& position) {
    m_position = position;
    SetDirtyMMBoxCache();
}

void OvmNote::OnSetVectorU(const OvbVector3& u) {
    m_vectorU = u;
    SetDirtyMMBoxCache();
}

void OvmNote::OnSetVectorV(const OvbVector3& v) {
    m_vectorV = v;
    SetDirtyMMBoxCache();
}

void OvmNote::OnSetUVPosition(const OvbCoord3& position) {
    m_uvPosition = position;
    SetDirtyMMBoxCache();
}

bool OvmNote::CalcMMBox(double box[2][3]) const {
    if (!box)
        return false;
    const OvbVector3 normal = (m_vectorU * m_vectorV).Normalize();
    m_vectorU.Normalize();
    m_vectorV.Normalize();
    const OvbCoord3 label =
        m_position + m_vectorU * m_uvPosition.x() + m_vectorV * m_uvPosition.y() + normal * m_uvPosition.z();
    for (int axis = 0; axis < 3; ++axis) {
        box[0][axis] = std::min(m_position[axis], label[axis]);
        box[1][axis] = std::max(m_position[axis], label[axis]);
    }
    return true;
}

bool OvmNote::CalcMMBoxTransformedWithMatrix(double box[2][3]) const {
    return CalcMMBox(box) && (!m_owner || OvuCalcMMBox::CalcMMBoxTransformedWithMatrix(box, m_owner->GetMatrix(), box));
}

bool OvmNote::GetMMBoxTransformedWithMatrix(double box[2][3]) const {
    return m_box.Get(box, [this](double fresh[2][3]) { return CalcMMBoxTransformedWithMatrix(fresh); });
}

void OvmNote::OnSetReferentByAttachmentFileUUID(const std::wstring& uuid) {
    m_referent = REFERENT_ATTACHMENT;
    m_attachmentUuid = uuid;
    UpdateReferentAddressByAttachFileUUID();
}

void OvmNote::UpdateReferentAddressByAttachFileUUID() {
    if (m_owner)
        m_referentAddress = m_owner->GetDataFolder().FindAttachmentFilePathW(m_attachmentUuid);
}

std::wstring OvmNote::OnGetAttachmentFileUUID() const {
    if (m_referent != REFERENT_ATTACHMENT)
        return {};
    if (m_owner && !m_referentAddress.empty()) {
        std::wstring folder;
        std::wstring fileName;
        OrvaneBaseEnv::SplitFileName(m_referentAddress.c_str(), folder, fileName);
        std::wstring registered = m_owner->GetDataFolder().FindAttachmentFileUUIDfromFileNameW(fileName);
        if (!registered.empty())
            m_attachmentUuid = std::move(registered);
    }
    return m_attachmentUuid;
}

void OvmNote::SetSymbol(const std::wstring& fileName) {
    if (fileName == m_symbol)
        return;
    m_symbol = fileName;
    m_symbolDirty = true;
}

void OvmNote::OnSetSymbolUUID(const std::wstring& uuid) {
    m_symbolUuid = uuid;
    UpdateSymbolBySymbolUUID();
}

void OvmNote::UpdateSymbolBySymbolUUID() {
    if (!m_owner)
        return;
    const std::wstring fileName =
        m_symbolUuid.empty() ? L"" : m_owner->GetDataFolder().FindSymbolFileNameBySymbolUUIDW(m_symbolUuid);
    SetSymbol(fileName.empty() ? m_symbolUuid : fileName);
}

const std::wstring& OvmNote::OnGetSymbolUUID() const {
    if (m_owner)
        m_symbolUuid = OvuDataFolder::ConvertSymbolFileNameToSymbolUUIDW(m_symbol);
    return m_symbolUuid;
}

std::wstring OvmNote::GetUserSymbolPath() const {
    return m_owner ? m_owner->GetDataFolder().GetSymbolFolderW() : OrvaneBaseEnv::GetModuleSymbolFolderPath();
}

} // namespace ovbase
