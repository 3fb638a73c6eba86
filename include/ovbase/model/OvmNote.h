#pragma once

#include "ovbase/draw/OvvNoteDrawSetting.h"
#include "ovbase/draw/OvvStringBitmap.h"
#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbVector3.h"
#include "ovbase/model/BoxCache.h"
#include "ovbase/shared/OvmSharedNoteInterface.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvmRefPoint;

/// A text label anchored to a point of the scene, with an optional symbol and something that it refers to.
///
/// The setters inherited from the shared note announce a change to the shared data; the On... hooks only store.
class OVBASE_API OvmNote : public OvmSharedNoteInterface {
public:
    /// In pixels.
    static constexpr int FONT_BASE_SIZE = 16;
    static constexpr int ICON_SIZE = 32;

    OvmNote(const OvmNote&) = delete;
    OvmNote& operator=(const OvmNote&) = delete;

    /// The note's number within its project.
    void SetId(int id) { m_id = id; }
    int GetId() const { return m_id; }
    int GetInternalID() const override { return m_id; }
    void SetParentBodyUUID(const std::wstring& uuid) { m_parentBodyUuid = uuid; }
    const std::wstring& GetParentBodyUUID() const { return m_parentBodyUuid; }
    void SetHighlight(bool highlight) { m_highlight = highlight; }
    bool IsHighlight() const { return m_highlight; }

    /// Links the note and the point both ways, and parts each from its former partner. Null only parts.
    void SetParentRefPointPtr(OvmRefPoint* point);
    /// Forgets the point without telling it.
    void ClearParentRefPointPtr() { m_parentPoint = nullptr; }
    OvmRefPoint* GetParentRefPointPtr() const { return m_parentPoint; }

    /// Shown, not temporarily hidden, and not attached to a hidden reference point.
    bool IsShowForDraw() const;
    const OvvNoteDrawSetting& GetNoteDrawSetting() const { return m_setting; }
    OvvNoteDrawSetting& ModifyNoteDrawSetting() { return m_setting; }
    /// The project's common setting when the note uses that, else its own.
    const OvvNoteDrawSetting& GetNoteDrawSettingForDraw() const;
    bool GetForceDrawBitmapTop() const;

    /// The rendered text. It is emptied when the text changes; the pointer is never null.
    void SetStringBitmap(OvvStringBitmap bitmap) { m_stringBitmap = std::move(bitmap); }
    const OvvStringBitmap* GetStringBitmap() const { return &m_stringBitmap; }

    /// The name of an image file in the symbol folder. A new name marks the icon for loading.
    void SetSymbol(const std::wstring& fileName);
    std::wstring GetUserSymbolPath() const;
    void SetSymbolDirty(bool dirty) { m_symbolDirty = dirty; }
    bool IsSymbolDirty() const { return m_symbolDirty; }
    /// RGBA, four bytes a pixel.
    void SetSymbolBinIcon(const std::vector<unsigned char>& pixels) { m_iconPixels = pixels; }
    const std::vector<unsigned char>& GetSymbolBinIcon() const { return m_iconPixels; }
    void SwapSymbolBinIcon(std::vector<unsigned char>& pixels) { m_iconPixels.swap(pixels); }
    void SetSymbolIconHeight(int pixels) { m_iconHeight = pixels; }
    int GetSymbolIconHeight() const { return m_iconHeight; }
    void SetSymbolIconWidth(int pixels) { m_iconWidth = pixels; }
    int GetSymbolIconWidth() const { return m_iconWidth; }
    int GetSymbolIconBaseSize() const { return std::max(m_iconWidth, m_iconHeight); }

    /// The box of the anchor and the label point. Computing it leaves the U and V vectors at unit length.
    virtual bool GetMMBoxTransformedWithMatrix(double box[2][3]) const;
    virtual bool CalcMMBox(double box[2][3]) const;
    virtual bool CalcMMBoxTransformedWithMatrix(double box[2][3]) const;
    void SetDirtyMMBoxCache() { m_box.SetDirty(); }

    void CreateTemporarySharedElement(OvmSharedElement** element) const override;
    void DisposeTemporarySharedElement(OvmSharedElement** element) const override;

    void OnSetShow(bool show) override { m_show = show; }
    bool OnIsShow() const override { return m_show; }
    void OnSetPickable(bool pickable) override { m_pickable = pickable; }
    bool OnIsPickable() const override { return m_pickable; }
    void OnSetName(const std::wstring& name) override { m_name = name; }
    std::wstring OnGetName() const override { return m_name; }
    void OnSetText(const std::wstring& text) override;
    const std::wstring& OnGetText() const override { return m_text; }
    void OnSetCategory(const std::wstring& category) override { m_category = category; }
    const std::wstring& OnGetCategory() const override { return m_category; }

    void OnSetPosition(const OvbCoord3& position) override;
    OvbCoord3 OnGetPosition() const override { return m_position; }
    void OnSetVectorU(const OvbVector3& u) override;
    OvbVector3 OnGetVectorU() const override { return m_vectorU; }
    void OnSetVectorV(const OvbVector3& v) override;
    OvbVector3 OnGetVectorV() const override { return m_vectorV; }
    void OnSetUVPosition(const OvbCoord3& position) override;
    OvbCoord3 OnGetUVPosition() const override { return m_uvPosition; }

    void OnSetReferentData(REFERENT_DATA referent) override { m_referent = referent; }
    REFERENT_DATA OnGetReferentData() const override { return m_referent; }
    void OnSetReferentAddress(const std::wstring& address) override { m_referentAddress = address; }
    const std::wstring& OnGetReferentAddress() const override { return m_referentAddress; }
    void OnSetReferentByAttachmentFileUUID(const std::wstring& uuid) override;
    /// Follows the referent address when that names a registered attachment.
    std::wstring OnGetAttachmentFileUUID() const override;
    void UpdateReferentAddressByAttachFileUUID() override;

    const std::wstring& OnGetSymbol() const override { return m_symbol; }
    void OnSetSymbolUUID(const std::wstring& uuid) override;
    /// Within a project it follows the symbol's file name.
    const std::wstring& OnGetSymbolUUID() const override;
    void UpdateSymbolBySymbolUUID() override;

    void OnSetUseCommon(bool useCommon) override { m_useCommon = useCommon; }
    bool OnIsUseCommon() const override { return m_useCommon; }
    void OnSetShowText(bool show) override { m_setting.SetShowText(show); }
    bool OnIsShowText() const override { return m_setting.IsShowText(); }
    void OnSetTextHeight(double height) override { m_setting.SetTextHeight(height); }
    double OnGetTextHeight() const override { return m_setting.GetTextHeight(); }
    void OnSetFontColorRGBA(const unsigned char* rgba) override { m_setting.SetFontColorRGBA(rgba); }
    const unsigned char* OnGetFontColorRGBA() const override { return m_setting.GetFontColorRGBA(); }
    void OnSetShowBackGround(bool show) override { m_setting.SetShowBackGround(show); }
    bool OnIsShowBackGround() const override { return m_setting.IsShowBackGround(); }
    void OnSetBackColorRGBA(const unsigned char* rgba) override { m_setting.SetBackColorRGBA(rgba); }
    const unsigned char* OnGetBackColorRGBA() const override { return m_setting.GetBackColorRGBA(); }
    void OnSetLeaderColorRGBA(const unsigned char* rgba) override { m_setting.SetLeaderColorRGBA(rgba); }
    const unsigned char* OnGetLeaderColorRGBA() const override { return m_setting.GetLeaderColorRGBA(); }
    void OnSetLineWeight(int weight) override { m_setting.SetLineWeight(weight); }
    int OnGetLineWeight() const override { return m_setting.GetLineWeight(); }
    void OnSetNoteFontMode(int mode) override;
    int OnGetNoteFontMode() const override { return m_setting.GetNoteFontMode(); }
    void OnSetTextRealHeight(double height) override { m_setting.SetTextRealHeight(height); }
    double OnGetTextRealHeight() const override { return m_setting.GetTextRealHeight(); }
    void OnSetShowReferencePosition(bool show) override { m_setting.SetShowReferencePosition(show); }
    bool OnIsShowReferencePosition() const override { return m_setting.IsShowReferencePosition(); }

protected:
    /// `owner` is null for a temporary or an external note.
    explicit OvmNote(OvmFiles* owner);
    ~OvmNote() override;

private:
    friend class OvmFiles;
    friend class OvmRefPoint;

    OvmFiles* m_owner;
    int m_id = -1;
    std::wstring m_name;
    std::wstring m_text;
    std::wstring m_category;
    bool m_show = true;
    bool m_pickable = true;
    bool m_highlight = false;

    OvbCoord3 m_position;
    mutable OvbVector3 m_vectorU;
    mutable OvbVector3 m_vectorV;
    OvbCoord3 m_uvPosition; ///< The label point, along U, V and their normal from the anchor.
    BoxCache m_box;

    REFERENT_DATA m_referent = REFERENT_NONE;
    std::wstring m_referentAddress;
    mutable std::wstring m_attachmentUuid;

    std::wstring m_parentBodyUuid;
    OvmRefPoint* m_parentPoint = nullptr;
    std::vector<OvmRefPoint*> m_holders; ///< Every point whose child this note is, its parent or not.

    bool m_useCommon = true;
    OvvNoteDrawSetting m_setting;
    OvvStringBitmap m_stringBitmap;

    std::wstring m_symbol;
    mutable std::wstring m_symbolUuid;
    bool m_symbolDirty = true;
    int m_iconHeight = 0;
    int m_iconWidth = 0;
    std::vector<unsigned char> m_iconPixels;
};

} // namespace ovbase
