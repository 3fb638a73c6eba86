/*
 * Reads the views stored in a project file and merges them into one OvvViewCondition.
 * ReadViewCondition turns each "view" element into a ViewEntry, gathers the entries by id, and
 * only then applies them in ascending id order. An active view replaces the display settings, and
 * the initial scene if it describes a full one; a view with a clip box adds a set of clip planes,
 * active or not. ReadActiveClipPlanes runs the same read on a condition of its own and picks one
 * set from the result.
 */
#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/draw/OvvSceneInfo.h"
#include "ovbase/draw/OvvViewCondition.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "projectfile/ProjectFileEdit.h"
#include "projectfile/ProjectSections.h"
#include "projectfile/SceneFile.h"

#include <array>
#include <map>

namespace ovbase {
namespace {

using namespace projectxml;

/// One stored view as the file describes it. The display fields are those of a condition, which starts at the
/// condition's own presets.
struct ViewEntry {
    int id = -1;
    bool active = false;
    bool clipEnabled = false;
    OvvClipPlanes::FocusSectionType focus = OvvClipPlanes::FocusSectionType::Front;
    OvbBox clipBox;
    OvbMatrix4 clipMatrix;
    OvvSceneInfo scene;
    // Tells whether the view had a clip box at all; without it the box fields above hold only
    // defaults and Apply adds no planes.
    bool hasClipBox = false;
    // Set only when both matrices and a known projection were read, as a scene with a part missing
    // is not used.
    bool hasScene = false;
    OvvViewCondition display;
};

// Pairs an element's name with the setter it feeds, so that a further on/off setting needs only a
// row in the table below.
struct FlagField {
    const wchar_t* tag;
    void (OvvViewCondition::*set)(bool);
};

constexpr std::array<FlagField, 10> kFlagFields = {{
    {L"show_pointcloud", &OvvViewCondition::SetShowPointCloud},
    {L"show_background_pointcloud", &OvvViewCondition::SetShowBackgroundPointCloud},
    {L"enabled_pointcloud_simpledraw", &OvvViewCondition::SetEnabledPointCloudSimpleDraw},
    {L"show_dynamicsensor", &OvvViewCondition::SetShowDynamicSensor},
    {L"show_refmodel", &OvvViewCondition::SetShowRefModel},
    {L"show_polygon", &OvvViewCondition::SetShowPolygon},
    {L"show_ground", &OvvViewCondition::SetShowGroundPolygon},
    {L"show_note", &OvvViewCondition::SetShowNote},
    {L"show_dimension", &OvvViewCondition::SetShowDimension},
    {L"show_dwgmodel", &OvvViewCondition::SetShowDwgModel},
}};

// The setters take different enum types, so one member pointer type cannot hold them all; a plain
// function that takes an int can.
struct ModeField {
    const wchar_t* tag;
    void (*set)(OvvViewCondition&, int);
};

// Makes one such function for each setter: the number from the file is cast to the setter's enum
// as it stands. The text "2" under "pipe_display_type" thus arrives as
// static_cast<PipeDisplayType>(2).
template <class Mode, void (OvvViewCondition::*Set)(Mode)>
void SetMode(OvvViewCondition& condition, int value) {
    (condition.*Set)(static_cast<Mode>(value));
}

constexpr std::array<ModeField, 11> kModeFields = {{
    {L"drawmode_refmodel", SetMode<RefModelViewMode, &OvvViewCondition::SetRefModelViewMode>},
    {L"drawmode_polygon", SetMode<RefModelViewMode, &OvvViewCondition::SetPolygonViewMode>},
    {L"drawmode_dwgmodel", SetMode<DwgRenderMode, &OvvViewCondition::SetDwgRenderMode>},
    {L"plane_display_mode", SetMode<PrimitiveDisplayMode, &OvvViewCondition::SetPlaneDisplayMode>},
    {L"plane_display_type", SetMode<PlaneDisplayType, &OvvViewCondition::SetPlaneDisplayType>},
    {L"pipe_display_mode", SetMode<PrimitiveDisplayMode, &OvvViewCondition::SetPipeDisplayMode>},
    {L"pipe_display_type", SetMode<PipeDisplayType, &OvvViewCondition::SetPipeDisplayType>},
    {L"steel_display_mode", SetMode<PrimitiveDisplayMode, &OvvViewCondition::SetSteelDisplayMode>},
    {L"steel_display_type", SetMode<SteelDisplayType, &OvvViewCondition::SetSteelDisplayType>},
    {L"duct_display_mode", SetMode<PrimitiveDisplayMode, &OvvViewCondition::SetDuctDisplayMode>},
    {L"duct_display_type", SetMode<DuctDisplayType, &OvvViewCondition::SetDuctDisplayType>},
}};

// The element's presence alone turns clipping on; its "enabled" attribute can turn it off again
// while the box is still kept.
void ReadClipBox(const DOMElement& element, ViewEntry& entry) {
    entry.hasClipBox = true;
    entry.clipEnabled = true;
    ReadAttributeBool(&element, L"enabled", entry.clipEnabled);
    const std::optional<std::wstring> focus = Attribute(&element, L"focus_section");
    // A missing attribute compares unequal to both words and so ends in the last branch, like an
    // unknown one: front, with a warning.
    if (focus == L"front") {
        entry.focus = OvvClipPlanes::FocusSectionType::Front;
    } else if (focus == L"top") {
        entry.focus = OvvClipPlanes::FocusSectionType::Top;
    } else {
        entry.focus = OvvClipPlanes::FocusSectionType::Front;
        LogWarning("the clip box names no section to focus on");
    }
    // Box and matrix start afresh, so a second clip box in the same view takes over nothing from
    // the first.
    entry.clipBox = OvbBox();
    ReadChildBox(&element, L"box", entry.clipBox);
    entry.clipMatrix = OvbMatrix4();
    ReadChildMatrix(&element, L"transformation_matrix", entry.clipMatrix);
}

// As with the clip box, the element counts as enabled unless its attribute says otherwise.
void ReadEdl(const DOMElement& element, OvvViewCondition& display) {
    bool enabled = true;
    ReadAttributeBool(&element, L"enabled", enabled);
    display.SetEnabledEDLshader(enabled);
    float value = 0.0f;
    // Tells a missing child from an unreadable one: without the child the display keeps its
    // preset, while a text that gives no number sets 0.
    const auto readFloat = [&element](const wchar_t* tag, float& target) {
        const std::optional<std::wstring> text = ChildText(&element, tag);
        if (text)
            target = static_cast<float>(LeadingDouble(*text).value_or(0.0));
        return text.has_value();
    };
    if (readFloat(L"strength", value))
        display.SetEDLshaderStrength(value);
    value = 0.0f;
    if (readFloat(L"radius", value))
        display.SetEDLshaderRadius(value);
}

ViewEntry ReadView(const DOMElement& view) {
    ViewEntry entry;
    entry.id = AttributeInt(&view, L"id", -1);
    entry.active = true;
    ReadAttributeBool(&view, L"active", entry.active);
    OvbMatrix4 translate;
    OvbMatrix4 rotate;
    const bool hasTranslate = ReadChildMatrix(&view, L"translate_matrix", translate);
    const bool hasRotate = ReadChildMatrix(&view, L"rotate_matrix", rotate);
    // Stays empty for a missing or unknown "pers_mode", and the view then gets no scene.
    std::optional<OvvSceneInfo::PersMode> projection;
    bool polygonRead = false;
    bool groundRead = false;
    for (const DOMElement* child : Children(&view)) {
        const std::wstring tag = NameOf(child);
        if (tag == L"viewbox") {
            const std::optional<std::wstring> mode = ChildText(child, L"pers_mode");
            if (mode == L"perspective")
                projection = OvvSceneInfo::PersMode::Perspective;
            else if (mode == L"ortho")
                projection = OvvSceneInfo::PersMode::Orthographic;
        } else if (tag == L"clipbox") {
            ReadClipBox(*child, entry);
        } else if (tag == L"edl_shader") {
            ReadEdl(*child, entry.display);
        }
        // A display element without a text leaves its field as it was.
        const std::optional<std::wstring> text = OwnText(child);
        if (!text)
            continue;
        for (const FlagField& field : kFlagFields) {
            if (tag != field.tag)
                continue;
            (entry.display.*field.set)(BooleanWord(*text).value_or(false));
            // Noted only when a text was there, so an empty "show_polygon" counts as not given and
            // takes the fallback below.
            polygonRead = polygonRead || tag == L"show_polygon";
            groundRead = groundRead || tag == L"show_ground";
        }
        for (const ModeField& field : kModeFields) {
            if (tag == field.tag)
                field.set(entry.display, LeadingInt(*text).value_or(0));
        }
    }
    // A view that does not give these two settings shows polygons and ground just as it shows
    // reference models. This waits until after the loop because "show_refmodel" may be the last
    // child: with that at false and no "show_ground", the ground is hidden too.
    if (!polygonRead)
        entry.display.SetShowPolygon(entry.display.IsShowRefModel());
    if (!groundRead)
        entry.display.SetShowGroundPolygon(entry.display.IsShowRefModel());
    if (hasTranslate && hasRotate && projection) {
        entry.scene.SetPersMode(*projection);
        // The order of the factors matters, as a matrix product changes when they are swapped.
        entry.scene.SetModelviewMatrix(rotate * translate);
        entry.hasScene = true;
    }
    return entry;
}

// Plain assignment would also replace the clip planes and scenes that earlier views put into `to`.
// They are set aside, the whole condition is assigned, and they are put back, so that a display
// setting added to the class later is copied without a change here. The initial scene has to be
// held as a copy, since the assignment overwrites the original.
void CopyDisplay(const OvvViewCondition& from, OvvViewCondition& to) {
    std::vector<OvvClipPlanes> planes = std::move(to.ModifyClipPlanesArray());
    std::vector<OvvSceneInfo> scenes = std::move(to.ModifySceneInfoArray());
    const OvvSceneInfo initial = to.GetInitialSceneInfo();
    const bool hasInitial = to.IsExistInitialSceneInfo();
    to = from;
    to.ModifyClipPlanesArray() = std::move(planes);
    to.ModifySceneInfoArray() = std::move(scenes);
    to.SetInitialSceneInfo(initial);
    to.SetExistInitialSceneInfo(hasInitial);
}

// With views 1 and 4 both active, 4 is applied last and its display settings stand, while the clip
// planes of both are kept. If 4 has no full scene, the initial scene of 1 remains.
void Apply(const ViewEntry& entry, OvvViewCondition& condition) {
    if (entry.active) {
        CopyDisplay(entry.display, condition);
        if (entry.hasScene) {
            condition.SetInitialSceneInfo(entry.scene);
            condition.SetExistInitialSceneInfo(true);
        }
    }
    if (entry.hasClipBox) {
        OvvClipPlanes planes;
        // The planes of an inactive view are stored too, marked as such, which is what
        // ReadActiveClipPlanes goes by.
        planes.SetActive(entry.active);
        planes.SetAllPlanesByBox(entry.clipBox, entry.clipMatrix);
        planes.SetEnabledPlaneAll(entry.clipEnabled);
        planes.SetFocusSectionType(entry.focus);
        condition.AddClipPlanes(planes);
    }
}

} // namespace

// Adds to what `condition` already holds and does not clear it; a caller that wants only this
// file's views passes a cleared or new one, as both callers here do.
bool OvuProjectFile::ReadViewCondition(const std::wstring& path, OvvViewCondition& condition, bool withScenes) {
    if (GetFileSize(path.c_str()) < 1)
        return Fail(projectfile::NoFileToReadAt(path, "project file"));
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    const OvxXMLPlatformUtils::UseXML useXml;
    if (!useXml.IsInitialized())
        return false;
    const xml::Document document = projectfile::ParseProjectFile(path);
    if (!document)
        return Fail();
    const DOMElement* root = projectfile::FindProjectRoot(*document, true);
    if (!root)
        return Fail("the file is no project file");
    // Views by id, so that a huge id costs one entry.
    std::map<std::uint32_t, ViewEntry> views;
    for (const DOMElement* section : Children(root, L"views")) {
        for (const DOMElement* view : Children(section, L"view")) {
            ViewEntry entry = ReadView(*view);
            StoreById(views, std::move(entry));
        }
    }
    // The map yields ascending ids whatever the order in the file, which settles which active view
    // has the last word.
    for (const auto& [id, entry] : views)
        Apply(entry, condition);
    // Comes after the views are applied, so when the scene files fail, the condition has already
    // taken them up.
    if (withScenes && !projectfile::ReadSceneFiles(path, condition))
        return false;
    return true;
}

// Takes the first active set in the array. False has two meanings: the read failed, or no set is
// active, which is not logged; in both cases `planes` is left as it was.
bool OvuProjectFile::ReadActiveClipPlanes(const std::wstring& path, OvvClipPlanes& planes, bool withScenes) {
    OvvViewCondition condition;
    if (!ReadViewCondition(path, condition, withScenes))
        return Fail();
    for (const OvvClipPlanes& candidate : condition.GetClipPlanesArray()) {
        if (candidate.IsActive()) {
            planes = candidate;
            return true;
        }
    }
    return false;
}

} // namespace ovbase
