#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbVector3.h"
#include "ovbase/shared/OvmSharedElement.h"

#include <string>
#include <vector>

namespace ovbase {

/// The shared side of a note: its record, its comparable parameters, and setters that count every real change as a
/// modification. It holds no data; the note supplies every field through the hooks.
class OVBASE_API OvmSharedNoteInterface : public OvmSharedElement {
public:
    enum REFERENT_DATA : int { REFERENT_NONE = 0, REFERENT_HYPERLINK = 1, REFERENT_ATTACHMENT = 2 };

    bool IsShow() const { return OnIsShow(); }
    void SetShow(bool show);
    bool IsPickable() const { return OnIsPickable(); }
    void SetPickable(bool pickable);
    std::wstring GetName() const { return OnGetName(); }
    void SetName(const std::wstring& name) override;
    const std::wstring& GetText() const { return OnGetText(); }
    void SetText(const std::wstring& text);

    /// The point that the note is about (mm).
    OvbCoord3 GetPosition() const { return OnGetPosition(); }
    void SetPosition(const OvbCoord3& position);
    /// The frame of the label. The setters tell whether they changed the vector.
    OvbVector3 GetVectorU() const { return OnGetVectorU(); }
    bool SetVectorU(const OvbVector3& u);
    OvbVector3 GetVectorV() const { return OnGetVectorV(); }
    bool SetVectorV(const OvbVector3& v);
    /// Where the label lies: an offset (mm) from GetPosition along U, V and U x V, each taken as a unit vector; not a
    /// position in the project. `force` stores even an equal value.
    OvbCoord3 GetUVPosition() const { return OnGetUVPosition(); }
    void SetUVPosition(const OvbCoord3& position, bool force = false);

    REFERENT_DATA GetReferentData() const { return OnGetReferentData(); }
    void SetReferentData(REFERENT_DATA kind);
    /// A hyperlink, or the path of the attached file.
    const std::wstring& GetReferentAddress() const { return OnGetReferentAddress(); }
    void SetReferentAddress(const std::wstring& address);
    const std::wstring& GetCategory() const { return OnGetCategory(); }
    void SetCategory(const std::wstring& category);
    const std::wstring& GetSymbolUUID() const { return OnGetSymbolUUID(); }
    void SetSymbolUUID(const std::wstring& uuid);
    /// File name of the symbol's image.
    const std::wstring& GetSymbol() const { return OnGetSymbol(); }

    /// Whether the project's common draw setting replaces the settings below.
    bool IsUseCommon() const { return OnIsUseCommon(); }
    void SetUseCommon(bool use);
    bool IsShowText() const { return OnIsShowText(); }
    void SetShowText(bool show);
    double GetTextHeight() const { return OnGetTextHeight(); }
    void SetTextHeight(double height);
    /// Colours are four bytes: red, green, blue, alpha. A null colour is logged and ignored.
    const unsigned char* GetFontColorRGBA() const { return OnGetFontColorRGBA(); }
    void SetFontColorRGBA(const unsigned char* rgba);
    bool IsShowBackGround() const { return OnIsShowBackGround(); }
    void SetShowBackGround(bool show);
    const unsigned char* GetBackColorRGBA() const { return OnGetBackColorRGBA(); }
    void SetBackColorRGBA(const unsigned char* rgba);
    const unsigned char* GetLeaderColorRGBA() const { return OnGetLeaderColorRGBA(); }
    void SetLeaderColorRGBA(const unsigned char* rgba);
    int GetLineWeight() const { return OnGetLineWeight(); }
    void SetLineWeight(int weight);
    int GetNoteFontMode() const { return OnGetNoteFontMode(); }
    void SetNoteFontMode(int mode);
    double GetTextRealHeight() const { return OnGetTextRealHeight(); }
    void SetTextRealHeight(double height);
    bool IsShowReferencePosition() const { return OnIsShowReferencePosition(); }
    void SetShowReferencePosition(bool show);

    /// Whether the field has that value; lengths and vectors within 1e-6.
    bool CompareShow(bool show) const { return IsShow() == show; }
    bool ComparePickable(bool pickable) const { return IsPickable() == pickable; }
    bool CompareName(const std::wstring& name) const { return GetName() == name; }
    bool CompareText(const std::wstring& text) const { return GetText() == text; }
    bool ComparePosition(const OvbCoord3& position) const;
    bool CompareVectorU(const OvbVector3& u) const;
    bool CompareVectorV(const OvbVector3& v) const;
    bool CompareUVPosition(const OvbCoord3& position) const;
    bool CompareReferentData(REFERENT_DATA kind) const { return GetReferentData() == kind; }
    bool CompareReferentAddress(const std::wstring& address) const { return GetReferentAddress() == address; }
    bool CompareAttachmentFileUUID(const std::wstring& uuid) const { return GetAttachmentFileUUID() == uuid; }
    bool CompareCategory(const std::wstring& category) const { return GetCategory() == category; }
    bool CompareSymbolUUID(const std::wstring& uuid) const { return GetSymbolUUID() == uuid; }
    bool CompareUseCommon(bool use) const { return IsUseCommon() == use; }
    bool CompareShowText(bool show) const { return IsShowText() == show; }
    bool CompareTextHeight(double height) const;
    bool CompareFontColorRGBA(const unsigned char* rgba) const;
    bool CompareShowBackGround(bool show) const { return IsShowBackGround() == show; }
    bool CompareBackColorRGBA(const unsigned char* rgba) const;
    bool CompareLeaderColorRGBA(const unsigned char* rgba) const;
    bool CompareLineWeight(int weight) const { return GetLineWeight() == weight; }
    bool CompareNoteFontMode(int mode) const { return GetNoteFontMode() == mode; }
    bool CompareTextRealHeight(double height) const;
    bool CompareShowReferencePosition(bool show) const { return IsShowReferencePosition() == show; }

    /// Notes saved before they had UUIDs derive theirs from this text, such as "AnNote_12".
    std::wstring GetUUIDGenerationStringForOldVersionNote() const;

protected:
    OvmSharedNoteInterface() = default;
    ~OvmSharedNoteInterface() override = default;

    const wchar_t* OnGetElementTypeName() const override { return L"AnNote"; }
    int OnGetRecordSchemaVersion() const override { return 1; }
    int OnGetRecordRequireVersion() const override { return 1; }
    void OnGetReferenceFileList(std::vector<ReferenceFileData>& files) const override;
    bool IsAcceptableElementType(const std::wstring& elementType) const override;
    bool SerializeRecordData(JsonObject& contents) const override;
    bool DeserializeRecordData(const JsonObject& contents, const std::wstring& elementType, int schemaVersion) override;
    void OnCompareSharedElement(const OvmSharedElement* other, ComparisonList& list) const override;
    bool OnConvertCompareParameterIDToStr(int id, std::wstring& name) const override;
    bool OnGetParameterValueStr(int id, std::wstring& text) const override;
    bool OnCopyParameter(const OvmSharedElement* other, int id) override;
    void OnFetchedReferenceFile() override;

    virtual void OnSetShow(bool show) = 0;
    virtual bool OnIsShow() const = 0;
    virtual void OnSetPickable(bool pickable) = 0;
    virtual bool OnIsPickable() const = 0;
    virtual void OnSetName(const std::wstring& name) = 0;
    virtual std::wstring OnGetName() const = 0;
    virtual void OnSetText(const std::wstring& text) = 0;
    virtual const std::wstring& OnGetText() const = 0;
    virtual void OnSetPosition(const OvbCoord3& position) = 0;
    virtual OvbCoord3 OnGetPosition() const = 0;
    virtual void OnSetVectorU(const OvbVector3& u) = 0;
    virtual OvbVector3 OnGetVectorU() const = 0;
    virtual void OnSetVectorV(const OvbVector3& v) = 0;
    virtual OvbVector3 OnGetVectorV() const = 0;
    virtual void OnSetUVPosition(const OvbCoord3& position) = 0;
    virtual OvbCoord3 OnGetUVPosition() const = 0;
    virtual void OnSetReferentData(REFERENT_DATA kind) = 0;
    virtual REFERENT_DATA OnGetReferentData() const = 0;
    virtual void OnSetReferentAddress(const std::wstring& address) = 0;
    virtual const std::wstring& OnGetReferentAddress() const = 0;
    virtual std::wstring OnGetAttachmentFileUUID() const = 0;
    virtual void OnSetReferentByAttachmentFileUUID(const std::wstring& uuid) = 0;
    virtual void OnSetCategory(const std::wstring& category) = 0;
    virtual const std::wstring& OnGetCategory() const = 0;
    virtual const std::wstring& OnGetSymbol() const = 0;
    virtual void OnSetSymbolUUID(const std::wstring& uuid) = 0;
    virtual const std::wstring& OnGetSymbolUUID() const = 0;
    virtual void OnSetUseCommon(bool use) = 0;
    virtual bool OnIsUseCommon() const = 0;
    virtual void OnSetShowText(bool show) = 0;
    virtual bool OnIsShowText() const = 0;
    virtual void OnSetTextHeight(double height) = 0;
    virtual double OnGetTextHeight() const = 0;
    virtual void OnSetFontColorRGBA(const unsigned char* rgba) = 0;
    virtual const unsigned char* OnGetFontColorRGBA() const = 0;
    virtual void OnSetShowBackGround(bool show) = 0;
    virtual bool OnIsShowBackGround() const = 0;
    virtual void OnSetBackColorRGBA(const unsigned char* rgba) = 0;
    virtual const unsigned char* OnGetBackColorRGBA() const = 0;
    virtual void OnSetLeaderColorRGBA(const unsigned char* rgba) = 0;
    virtual const unsigned char* OnGetLeaderColorRGBA() const = 0;
    virtual void OnSetLineWeight(int weight) = 0;
    virtual int OnGetLineWeight() const = 0;
    virtual void OnSetNoteFontMode(int mode) = 0;
    virtual int OnGetNoteFontMode() const = 0;
    virtual void OnSetTextRealHeight(double height) = 0;
    virtual double OnGetTextRealHeight() const = 0;
    virtual void OnSetShowReferencePosition(bool show) = 0;
    virtual bool OnIsShowReferencePosition() const = 0;
    /// These look the stored UUID up in the project's data folder again, after files have arrived there.
    virtual void UpdateReferentAddressByAttachFileUUID() = 0;
    virtual void UpdateSymbolBySymbolUUID() = 0;
    /// The note's number within its project.
    virtual int GetInternalID() const = 0;

private:
    /// The tables that tie fields to record keys and parameter ids.
    struct Schema;

    /// Stores the value and announces the modification, unless the field has it already. True when it changed.
    template <class Value, class Compare, class Store>
    bool Change(const Value& value, Compare compare, Store store);

    std::wstring GetAttachmentFileUUID() const { return OnGetAttachmentFileUUID(); }
    void SetReferentByAttachmentFileUUID(const std::wstring& uuid) { OnSetReferentByAttachmentFileUUID(uuid); }
};

} // namespace ovbase
