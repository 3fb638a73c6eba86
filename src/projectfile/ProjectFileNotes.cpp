/*
 * Reads the notes and dimensions of a project file into OvmFiles, and adds or removes single
 * records in a file on disk. The readers replace the loaded objects of their kind, fill new ones
 * from child elements and give those without a UUID a derived one; notes and dimensions share the
 * helpers for colours and components. The writers do not touch OvmFiles objects: they take plain
 * NoteInfo and DimensionInfo records and edit the DOM inside EditProjectFile. Child names are
 * spelled out separately on both sides, so a renamed tag has to be changed in reader and writer.
 */
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbVector3.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmDimension.h"
#include "ovbase/model/OvmFilesRecords.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "projectfile/ProjectFileEdit.h"
#include "projectfile/ProjectSections.h"

#include <array>

namespace ovbase {
namespace projectfile {
namespace {

using namespace projectxml;

/// The components of the font, back and leader colours, in the order the file is read. A component the element
/// lacks repeats the one read before it: files rely on that.
struct ColorComponents {
    // The fourth byte of the font and leader colours has no tag in the file and stays 255, fully
    // opaque. The background's alpha is read like its other components.
    unsigned char font[4] = {0, 0, 0, 255};
    unsigned char back[4] = {};
    unsigned char leader[4] = {0, 0, 0, 255};
};

// Walks the ten tags in a fixed order with one running value. If "fontcolor_r" is 200 and the
// other nine are missing, all ten bytes become 200; if none is present, all ten become 0.
// Reordering the table would change how such files look.
ColorComponents ReadColorComponents(const DOMNode& element) {
    ColorComponents colors;
    const std::array<std::pair<const wchar_t*, unsigned char*>, 10> components = {{
        {L"fontcolor_r", &colors.font[0]},
        {L"fontcolor_g", &colors.font[1]},
        {L"fontcolor_b", &colors.font[2]},
        {L"backcolor_r", &colors.back[0]},
        {L"backcolor_g", &colors.back[1]},
        {L"backcolor_b", &colors.back[2]},
        {L"backcolor_a", &colors.back[3]},
        {L"leadercolor_r", &colors.leader[0]},
        {L"leadercolor_g", &colors.leader[1]},
        {L"leadercolor_b", &colors.leader[2]},
    }};
    // Lives outside the loop on purpose: this is what carries a component over to the next one
    // that is missing. Values are cut to their low byte, so 300 is stored as 44.
    int held = 0;
    for (const auto& [tag, byte] : components) {
        ReadChildInt(&element, tag, held);
        *byte = static_cast<unsigned char>(held & 0xFF);
    }
    return colors;
}

// Serves both a single note and the settings common to all notes.
void ReadNoteDrawSettingElements(const DOMNode& element, OvvNoteDrawSetting& setting) {
    // Kept in a variable because it is also the default for "show_background": an element with
    // show_text false and no word on the background gets none.
    bool showText = true;
    ReadChildBool(&element, L"show_text", showText);
    setting.SetShowText(showText);
    setting.SetNoteFontMode(static_cast<OvvNoteDrawSetting::AN_NOTE_FONT_MODE>(ChildOr(&element, L"font_mode", 0)));
    setting.SetTextHeight(ChildOr(&element, L"text_height", 0.0));
    setting.SetTextRealHeight(ChildOr(&element, L"text_realheight", 0.0));
    setting.SetShowReferencePosition(ChildOr(&element, L"show_reference_position", false));
    setting.SetShowBackGround(ChildOr(&element, L"show_background", showText));
    const ColorComponents colors = ReadColorComponents(element);
    setting.SetFontColorRGBA(colors.font);
    setting.SetBackColorRGBA(colors.back);
    setting.SetLeaderColorRGBA(colors.leader);
    setting.SetLineWeight(ChildOr(&element, L"line_weight", -1));
}

/// The three components "<prefix>x", "<prefix>y", "<prefix>z"; those the element lacks are 0.
template <class Triple>
Triple ReadComponents(const DOMNode& element, const std::wstring& prefix) {
    // Starts from zeros, so an element holding just "<prefix>y" = 4 gives (0, 4, 0).
    Triple value(0.0, 0.0, 0.0);
    ReadChildDouble(&element, prefix + L"x", value.x());
    ReadChildDouble(&element, prefix + L"y", value.y());
    ReadChildDouble(&element, prefix + L"z", value.z());
    return value;
}

/// A UUID made from the project's own for elements of files that were written before elements had one.
std::wstring DerivedUuid(const OvmFiles& files, const std::wstring& seed) {
    // The seed has to be the same each time the file is read, or the element would change its
    // identity between sessions.
    return files.GetDataFolder().CalcUUIDBasedOnProjectUUIDW(seed);
}

// `attachments` is the folder that stored attachment paths are resolved against. The note is
// created with the id from the file, or -1 when there is none, and then filled in place.
void ReadNote(const DOMElement& element, ReadContext& context, const std::wstring& attachments) {
    OvmFiles& files = context.files;
    OvmNote& note =
        *files.GetNoteArray()[static_cast<std::size_t>(files.CreateNote(AttributeInt(&element, L"id", -1)))];
    bool visible = true;
    bool pickable = true;
    ReadAttributeBool(&element, L"visible", visible);
    ReadAttributeBool(&element, L"pickable", pickable);
    note.SetShow(visible);
    note.SetPickable(pickable);
    note.SetName(ChildOr(&element, L"name", std::wstring()));
    note.SetText(DecodeLineBreaks(ChildOr(&element, L"text", std::wstring())));
    note.SetPosition(ReadComponents<OvbCoord3>(element, L"position_"));
    note.SetVectorU(ReadComponents<OvbVector3>(element, L"vec_u_"));
    note.SetVectorV(ReadComponents<OvbVector3>(element, L"vec_v_"));
    note.SetUVPosition(ReadComponents<OvbCoord3>(element, L"uv_pos_"));

    // Stays at "none" when the file has no "ref_type"; the address below is then ignored even if
    // one is stored.
    int referent = OvmNote::REFERENT_NONE;
    ReadChildInt(&element, L"ref_type", referent);
    note.SetReferentData(static_cast<OvmNote::REFERENT_DATA>(referent));
    std::wstring address;
    ReadChildText(&element, L"ref_string", address);
    // An address is kept only for hyperlinks and attachments. Hyperlinks are taken as written,
    // while attachment paths are resolved against the attachment folder unless the context says
    // noOpen, in which case the stored form is kept.
    if (!address.empty() && (referent == OvmNote::REFERENT_HYPERLINK || referent == OvmNote::REFERENT_ATTACHMENT)) {
        if (referent == OvmNote::REFERENT_ATTACHMENT && !context.noOpen)
            address = ResolveStoredPath(attachments, address);
        note.SetReferentAddress(address);
    }
    note.SetCategory(ChildOr(&element, L"category", std::wstring()));
    note.SetSymbol(ChildOr(&element, L"symbol", std::wstring()));
    note.SetUseCommon(ChildOr(&element, L"use_common", true));
    ReadNoteDrawSettingElements(element, note.ModifyNoteDrawSetting());

    std::wstring uuid;
    ReadChildText(&element, L"uuid", uuid);
    // The seed is taken from the note itself, so this stays below the setters that fill it. A UUID
    // from the file takes precedence over the derived one.
    if (uuid.empty())
        uuid = DerivedUuid(files, note.GetUUIDGenerationStringForOldVersionNote());
    if (uuid.empty())
        LogError("the note has no UUID");
    else
        note.SetUUID(uuid);
    note.SetParentBodyUUID(ChildOr(&element, L"parent_body_uuid", std::wstring()));
}

// On failure `keep` is returned whole, so a triple that was only partly read cannot mix old and
// new components.
OvbCoord3 CoordinateOrKeep(const DOMNode& element, const wchar_t* name, const OvbCoord3& keep) {
    double xyz[3] = {keep.x(), keep.y(), keep.z()};
    return ReadChildCoordinate(&element, name, xyz) ? OvbCoord3(xyz[0], xyz[1], xyz[2]) : keep;
}

// Works like ReadNote, with two differences: missing pick points keep what the new dimension
// already holds, whereas the origin and vectors fall back to 0, and the look is set on the
// dimension directly instead of through a draw setting.
void ReadDimension(const DOMElement& element, ReadContext& context) {
    OvmFiles& files = context.files;
    const int index = files.CreateDimension(AttributeInt(&element, L"id", -1));
    OvmDimension& dimension = *files.GetDimensionArray()[static_cast<std::size_t>(index)];
    bool visible = true;
    ReadAttributeBool(&element, L"visible", visible);
    dimension.SetShow(visible);
    dimension.SetName(ChildOr(&element, L"name", std::wstring()));
    dimension.SetData(ChildOr(&element, L"data", std::wstring()));
    dimension.SetDirection(ChildOr(&element, L"direction", std::wstring()));
    dimension.SetPickPoint1(CoordinateOrKeep(element, L"pick_point1", dimension.GetPickPoint1()));
    dimension.SetPickPoint2(CoordinateOrKeep(element, L"pick_point2", dimension.GetPickPoint2()));
    dimension.SetOrigin(ReadComponents<OvbCoord3>(element, L"origin_"));
    dimension.SetVectorNormal(ReadComponents<OvbVector3>(element, L"normal_"));
    dimension.SetVectorU(ReadComponents<OvbVector3>(element, L"u_vector_"));
    dimension.SetCategory(ChildOr(&element, L"category", std::wstring()));
    // Also the default for "show_background": a dimension that uses the common settings and does
    // not mention a background gets one.
    bool useCommon = true;
    ReadChildBool(&element, L"use_common", useCommon);
    dimension.SetUseCommon(useCommon);
    dimension.SetTextHight(ChildOr(&element, L"text_height", 0.0));
    // Only the background goes to an RGBA setter; the alpha of the font and leader colours is not
    // used here.
    const ColorComponents colors = ReadColorComponents(element);
    dimension.SetFontColorRGB(colors.font);
    dimension.SetShowBackGround(ChildOr(&element, L"show_background", useCommon));
    dimension.SetBackColorRGBA(colors.back);
    dimension.SetLeaderColorRGB(colors.leader);
    dimension.SetLineWeight(ChildOr(&element, L"line_weight", -1));

    std::wstring uuid;
    ReadChildText(&element, L"uuid", uuid);
    // The seed depends on the dimension's id alone, unlike that of a note, which the note object
    // supplies.
    if (uuid.empty())
        uuid = DerivedUuid(files, OvmDimension::GetUUIDGenerationStringForOldVersionDimension(dimension.GetId()));
    if (uuid.empty())
        LogError("the dimension has no UUID");
    else
        dimension.SetUUID(uuid);
}

} // namespace

// Goes through the children in file order, since notes and "common_setting" stand side by side;
// other elements are skipped.
void ReadNotesElement(const DOMElement& section, ReadContext& context) {
    // Built with Windows separators, including the one at the end.
    const std::wstring attachments = context.folder + L"\\Attachment\\";
    context.files.RemoveAllNote();
    for (const DOMElement* element : Children(&section)) {
        if (IsNamed(element, L"note")) {
            ReadNote(*element, context, attachments);
        } else if (IsNamed(element, L"common_setting")) {
            // A "common_setting" that lacks this child turns the option on. A section with no
            // "common_setting" leaves both the option and the common look alone.
            bool onTop = true;
            ReadChildBool(element, L"force_Drawbitmap_top", onTop);
            context.files.SetForceDrawNoteBitmapTop(onTop);
            ReadNoteDrawSettingElements(*element, context.files.ModifyNoteDrawCommonSetting());
        }
    }
    // Comes after the notes are created, so the number from the file has the last word. Without
    // the attribute, whatever the files object holds stays in force.
    if (Attribute(&section, L"max_id"))
        context.files.SetMaxNoteId(AttributeInt(&section, L"max_id", -1));
}

// The same order as for notes: clear, create, then apply "max_id" if the section has one.
void ReadDimensionsElement(const DOMElement& section, ReadContext& context) {
    context.files.RemoveAllDimension();
    for (const DOMElement* element : Children(&section, L"dimension"))
        ReadDimension(*element, context);
    if (Attribute(&section, L"max_id"))
        context.files.SetMaxDimensionId(AttributeInt(&section, L"max_id", -1));
}

} // namespace projectfile

namespace {

using namespace projectxml;

// Notes use these words for their attributes as well, while the attributes of dimensions are
// written as "yes" and "no".
const wchar_t* TrueFalse(bool value) {
    return value ? L"true" : L"false";
}

/// Positions keep all their digits: six would move a point far from the origin by centimetres.
void AppendPreciseTriple(DOMElement& parent, const std::wstring& prefix, const double xyz[3]) {
    AddTextChildElement(parent, prefix + L"x", FormatPrecise(xyz[0]));
    AddTextChildElement(parent, prefix + L"y", FormatPrecise(xyz[1]));
    AddTextChildElement(parent, prefix + L"z", FormatPrecise(xyz[2]));
}

// `count` may be at most 4, the number of suffixes, and `bytes` must hold that many. With base
// "fontcolor" and the bytes 255, 128, 0 it writes fontcolor_r = 255, fontcolor_g = 128 and
// fontcolor_b = 0.
void AppendColor(DOMElement& parent, const std::wstring& base, const unsigned char* bytes, int count) {
    const wchar_t* suffixes[] = {L"_r", L"_g", L"_b", L"_a"};
    for (int i = 0; i < count; ++i)
        AppendInt(parent, base + suffixes[i], bytes[i]);
}

/// "<base>_r", "<base>_g" and "<base>_b", each holding its byte in decimal.
void AddRGBChildElements(DOMElement& parent, const std::wstring& base, const unsigned char rgb[3]) {
    AppendColor(parent, base, rgb, 3);
}

/// The label's background, with its alpha as a fourth child.
void AddBackColorChildElements(DOMElement& parent, const unsigned char rgba[4]) {
    AppendColor(parent, L"backcolor", rgba, 4);
}

/// The label's look and its key, written last and alike for notes and dimensions.
template <class Info>
void AppendLabelLook(DOMElement& element, const Info& info) {
    // A template because the two record types merely share these member names. All ten colour
    // components are written, so ReadColorComponents has no gap to fill when it reads the record
    // back.
    AppendDouble(element, L"text_height", info.textHeight);
    AddRGBChildElements(element, L"fontcolor", info.fontColor);
    AddTextChildElement(element, L"show_background", TrueFalse(info.showBackground));
    AddBackColorChildElements(element, info.backColor);
    AddRGBChildElements(element, L"leadercolor", info.leaderColor);
    AppendInt(element, L"line_weight", info.lineWeight);
    AddTextChildElement(element, L"uuid", info.uuid);
}

// Writes a note that is pickable and refers to nothing: because "ref_string" is empty, ReadNote
// sets no address. The record supplies the rest, its id included.
void AppendNote(DOMElement& section, const OvmFiles::NoteInfo& info) {
    DOMElement& note = *AppendElement(section, L"note");
    SetAttribute(note, L"id", std::to_wstring(info.id));
    SetAttribute(note, L"visible", TrueFalse(info.visible));
    SetAttribute(note, L"pickable", L"true");
    AddTextChildElement(note, L"name", info.name);
    AddTextChildElement(note, L"text", info.text);
    AppendPreciseTriple(note, L"position_", info.position);
    AppendPreciseTriple(note, L"vec_u_", info.vectorU);
    AppendPreciseTriple(note, L"vec_v_", info.vectorV);
    AppendPreciseTriple(note, L"uv_pos_", info.uvPosition);
    AppendInt(note, L"ref_type", 0);
    AddTextChildElement(note, L"ref_string", L"");
    AddTextChildElement(note, L"category", info.category);
    AddTextChildElement(note, L"symbol", info.symbol);
    AddTextChildElement(note, L"use_common", TrueFalse(info.useCommon));
    AddTextChildElement(note, L"show_text", TrueFalse(info.showText));
    AppendLabelLook(note, info);
}

// Always written as pickable. The remaining values come from the record unchanged.
void AppendDimension(DOMElement& section, const OvmFiles::DimensionInfo& info) {
    DOMElement& dimension = *AppendElement(section, L"dimension");
    SetAttribute(dimension, L"id", std::to_wstring(info.id));
    SetAttribute(dimension, L"visible", info.visible ? L"yes" : L"no");
    SetAttribute(dimension, L"pickable", L"yes");
    AddTextChildElement(dimension, L"name", info.name);
    AddTextChildElement(dimension, L"direction_type", info.directionType);
    AddTextChildElement(dimension, L"pick_element1_type", info.pickElement1Type);
    AddTextChildElement(dimension, L"pick_element2_type", info.pickElement2Type);
    AppendPreciseTriple(dimension, L"pick_point1_", info.pickPoint1);
    AppendPreciseTriple(dimension, L"pick_point2_", info.pickPoint2);
    AppendPreciseTriple(dimension, L"origin_", info.origin);
    AppendPreciseTriple(dimension, L"normal_", info.normal);
    AppendPreciseTriple(dimension, L"u_vector_", info.vectorU);
    AddTextChildElement(dimension, L"category", info.category);
    AddTextChildElement(dimension, L"use_common", TrueFalse(info.useCommon));
    AppendLabelLook(dimension, info);
}

/// Sets the section's "max_id" and removes its first element of that id. True when that changed anything.
bool RemoveElementAndSetMaxId(DOMElement& root, const wchar_t* sectionName, const wchar_t* elementName, long maxId,
                              long id) {
    DOMElement* section = FirstChild(&root, sectionName);
    if (!section)
        return false;
    bool changed = false;
    // Written only when it differs, so that the result can report honestly whether the tree
    // changed. If "max_id" is already 7, a call with 7 and an unknown id returns false.
    if (AttributeInt(section, L"max_id", -1) != maxId) {
        SetAttribute(*section, L"max_id", std::to_wstring(maxId));
        changed = true;
    }
    for (DOMElement* element : Children(section, elementName)) {
        if (AttributeInt(element, L"id", -1) == id) {
            // removeChild only detaches the node; release gives its memory back to the document.
            // The loop must end here, as the element may not be used afterwards.
            section->removeChild(element)->release();
            return true;
        }
    }
    return changed;
}

bool RemoveNoteElementAndSetMaxId(DOMElement& root, long maxId, long noteId) {
    return RemoveElementAndSetMaxId(root, L"notes", L"note", maxId, noteId);
}

bool RemoveDimensionElementAndSetMaxId(DOMElement& root, long maxId, long dimensionId) {
    return RemoveElementAndSetMaxId(root, L"dimensions", L"dimension", maxId, dimensionId);
}

/// Sets "max_id" of every such section (creating one when there is none) and appends the records to the first.
template <class Info, class Append>
bool AppendRecords(const std::wstring& path, const wchar_t* sectionName, long maxId, const std::vector<Info>& records,
                   Append append) {
    return projectfile::EditProjectFile(path, [&](DOMElement& root) {
        std::vector<DOMElement*> sections = Children(&root, sectionName);
        if (sections.empty())
            sections.push_back(AppendElement(root, sectionName));
        // Every section gets the number, so that several sections of one name do not disagree
        // about it.
        for (DOMElement* section : sections)
            SetAttribute(*section, L"max_id", std::to_wstring(maxId));
        for (const Info& record : records)
            append(*sections.front(), record);
        return true;
    });
}

} // namespace

// Existing notes stay in the file; the new ones are placed after them. The caller supplies the ids
// and a matching maxId.
bool OvuProjectFile::OverwriteFilesWithNewNotes(const std::wstring& path, long maxId,
                                                const std::vector<OvmFiles::NoteInfo>& notes) {
    return AppendRecords(path, L"notes", maxId, notes, AppendNote);
}

// The callback reports whether the number or the elements changed, so deleting an unknown note
// with an unchanged maxId yields false from it.
bool OvuProjectFile::DeleteSpecifiedNoteAndOverwriteFile(const std::wstring& path, long maxId, long noteId) {
    return projectfile::EditProjectFile(
        path, [&](DOMElement& root) { return RemoveNoteElementAndSetMaxId(root, maxId, noteId); });
}

// Differs from the version for notes just in the section name and the function that writes a
// record.
bool OvuProjectFile::OverwriteFilesWithNewDimensions(const std::wstring& path, long maxId,
                                                     const std::vector<OvmFiles::DimensionInfo>& dimensions) {
    return AppendRecords(path, L"dimensions", maxId, dimensions, AppendDimension);
}

// Follows the same rules as deleting a note, applied to the first "dimensions" section.
bool OvuProjectFile::DeleteSpecifiedDimentionAndOverwriteFile(const std::wstring& path, long maxId, long dimensionId) {
    return projectfile::EditProjectFile(
        path, [&](DOMElement& root) { return RemoveDimensionElementAndSetMaxId(root, maxId, dimensionId); });
}

} // namespace ovbase
