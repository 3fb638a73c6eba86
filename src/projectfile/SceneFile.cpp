/*
 * Stores each scene of a view condition in its own numbered ini file in the Scene folder beside
 * the project, and reads them back. Both directions find the folder through FolderOf and hold a
 * decimal-point guard while numbers are converted. Writing first clears the sections an earlier
 * scene left, then sets title, matrices, view box, layers and bodies, stopping at the first
 * failure. Reading counts up from 0 until a file is absent and fills a fresh scene from each, with
 * defaults for what the file lacks. The section and key names used by the writing and reading
 * functions have to stay in step.
 */
#include "projectfile/SceneFile.h"

#include "ovbase/draw/OvvSceneInfo.h"
#include "ovbase/draw/OvvViewCondition.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/Number.h"
#include "platform/Text.h"

#include <fmt/printf.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ovbase {
namespace {

constexpr int kLayers = OvvSceneInfo::LAYER_MAX_NUM;
/// The two kinds of body entries, each a "Num" section followed by one numbered section per body.
constexpr std::array<const char*, 2> kEntryPrefixes = {"CadModel", "PocFile"};
// These are removed before writing because WriteLayers adds nothing for a null array; old layer
// lines would otherwise be read back as the new scene's.
constexpr std::array<const char*, 3> kLayerSections = {"LayerVisible", "LayerHRGBA", "LayerLRGBA"};

// Folder "C:\p" and number 2 give "C:\p\Scene\2.dat". Numbers have to follow on from 0 without a
// gap, as ReadSceneFiles stops at the first one missing.
std::wstring SceneFilePath(const std::wstring& folder, int number) {
    return folder + L"\\Scene\\" + std::to_wstring(number) + L".dat";
}

// Joins the values with single spaces, the form ParseRow reads back.
std::string Numbers(const double* values, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? " " : "") + fmt::sprintf("%.15g", values[i]);
    return text;
}

/// Up to four numbers of a row; those it lacks stay as they were.
void ParseRow(std::string_view text, double row[4]) {
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> number = platform::ConsumeNumber<double>(text);
        if (!number)
            return;
        // Each number is stored as it is read, so "5 6" over a row of 0 0 0 1 gives 5 6 0 1.
        // Callers must fill the row with its defaults beforehand.
        row[i] = *number;
    }
}

// Two bodies under "CadModel" give a section "CadModel" with Num 2, then "CadModel0" and
// "CadModel1". The index only makes the section names distinct; a body is identified by its
// body_uuid. After a failed call, written stays false and no further line is set.
bool WriteBodies(OvuIniFile& ini, const char* prefix, const OvvSceneInfo::BodyInfo& bodies) {
    bool written = ini.SetInt(prefix, "Num", static_cast<long long>(bodies.size()));
    int index = 0;
    for (const auto& [uuid, entry] : bodies) {
        const std::string section = prefix + std::to_string(index++);
        written = written && ini.SetText(section, "body_uuid", OrvaneBaseEnv::ConvertStringUCS2IntoString(uuid)) &&
                  ini.SetText(section, "Visible", entry.first ? "true" : "false");
        for (int row = 0; written && row < 4; ++row)
            written =
                ini.SetText(section, "MatrixRow" + std::to_string(row), Numbers(entry.second.Data() + 4 * row, 4));
    }
    return written;
}

bool WriteLayers(OvuIniFile& ini, const char* section, const unsigned char* bytes, int perLayer) {
    // A null array means the scene has no such layer data. That counts as success, and ReadLayers
    // then supplies its defaults.
    if (!bytes)
        return true;
    for (int layer = 0; layer < kLayers; ++layer) {
        std::string value;
        // The array is packed layer by layer: with perLayer 4, layer 2 takes bytes 8 to 11.
        for (int i = 0; i < perLayer; ++i)
            value += (i ? " " : "") + std::to_string(bytes[perLayer * layer + i]);
        if (!ini.SetText(section, "Layer" + std::to_string(layer), value))
            return false;
    }
    return true;
}

/// The name of a section header, up to its first "]"; none when the text is no header or has no "]".
std::optional<std::string_view> SectionName(std::string_view header) {
    const std::size_t end = header.find(']');
    if (!header.starts_with('[') || end == std::string_view::npos)
        return std::nullopt;
    // The text starts with "[", so end is at least 1 and the length cannot wrap below zero.
    // "[CadModel12]" has its "]" at 11 and gives the ten characters "CadModel12".
    return header.substr(1, end - 1);
}

bool WriteScene(OvuIniFile& ini, const OvvSceneInfo& scene) {
    // What an earlier scene of this number left must not read back as part of this one. A file may hold millions of
    // body sections, so they all go in one pass.
    std::vector<std::string> stale(kLayerSections.begin(), kLayerSections.end());
    for (const std::string_view line : ini.Lines()) {
        const std::optional<std::string_view> name = SectionName(platform::Trim(line));
        // The prefix test catches the section with Num as well as the numbered ones. Each name is
        // copied into stale, so the list does not depend on lines that the removal changes.
        for (const char* prefix : kEntryPrefixes) {
            if (name && name->starts_with(prefix))
                stale.emplace_back(*name);
        }
    }
    // Has to come before the first SetText or SetInt, or it would take out the sections just
    // written.
    ini.RemoveSections(stale);

    const double* m = scene.GetModelviewMatrix().Data();
    // The matrix is split in two: its fourth row goes to the translate part and its first three to
    // the rotate part, each filled up from the identity. ReadScene multiplies rotate * translate;
    // with a row-by-column product this gives the matrix back when m[3], m[7] and m[11] are 0.
    const double translateRows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {m[12], m[13], m[14], m[15]}};
    const double rotateRows[4][4] = {
        {m[0], m[1], m[2], m[3]}, {m[4], m[5], m[6], m[7]}, {m[8], m[9], m[10], m[11]}, {0, 0, 0, 1}};
    bool written = ini.SetText("Title", "Name", OrvaneBaseEnv::ConvertStringUCS2IntoString(scene.GetSceneName()));
    for (int row = 0; written && row < 4; ++row)
        written = ini.SetText("TranslateMatrix", "Row" + std::to_string(row), Numbers(translateRows[row], 4));
    for (int row = 0; written && row < 4; ++row)
        written = ini.SetText("RotateMatrix", "Row" + std::to_string(row), Numbers(rotateRows[row], 4));
    // Of these ViewBox entries, ReadScene takes only PersMode back; the others are fixed values.
    written = written && ini.SetInt("ViewBox", "Scale", 1) && ini.SetInt("ViewBox", "Center", 0) &&
              ini.SetText("ViewBox", "IsRotateModel", "false") && ini.SetText("ViewBox", "IsRotateAxis", "false") &&
              ini.SetInt("ViewBox", "PersMode", static_cast<int>(scene.GetPersMode()));
    written = written && WriteLayers(ini, "LayerVisible", scene.GetLayerVisibleArray(), 1) &&
              WriteLayers(ini, "LayerHRGBA", scene.GetLayerColorHRGBAArray(), 4) &&
              WriteLayers(ini, "LayerLRGBA", scene.GetLayerColorLRGBAArray(), 4);
    written = written && WriteBodies(ini, "CadModel", scene.GetCadModelInfo()) &&
              WriteBodies(ini, "PocFile", scene.GetPocFileInfo());
    return written && ini.SetText("SectionInfo", "SetInfo", "false");
}

/// The numbered body sections of one kind, parsed by their lines: the first section of a body wins.
OvvSceneInfo::BodyInfo ReadBodies(const OvuIniFile& ini, std::string_view prefix) {
    OvvSceneInfo::BodyInfo bodies;
    struct Open {
        std::wstring uuid;
        bool visible = true;
        double rows[16] = {};
        // One bit for each MatrixRow key seen, so a full matrix is 0xF. A repeated row sets the
        // same bit again and cannot stand in for a missing one, as a plain count would allow.
        int rowsRead = 0;
    };
    std::optional<Open> open;
    const auto close = [&] {
        // A body without a uuid or without all four row keys is left out. emplace does not
        // overwrite, which is what makes the first section of a body win.
        if (open && !open->uuid.empty() && open->rowsRead == 0xF)
            bodies.emplace(open->uuid, std::make_pair(open->visible, OvbMatrix4(open->rows)));
        open.reset();
    };
    for (std::string_view line : ini.Lines()) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        const std::string_view trimmed = platform::Trim(line);
        if (trimmed.starts_with('[') && trimmed.find(']') != std::string_view::npos) {
            // Any header ends the open body, also one of another kind; otherwise the keys of the
            // next section would run into it.
            close();
            const std::string_view name = trimmed.substr(1, trimmed.find(']') - 1);
            // The name must be longer than the prefix, which rules out the section that holds Num.
            if (name.size() > prefix.size() && name.starts_with(prefix))
                open.emplace();
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!open || equals == std::string_view::npos)
            continue;
        // The key ends at the first space or at "=", whichever comes first. For "MatrixRow2 = 0 0
        // 1 0" the space is at 10 and "=" at 11, so the key is "MatrixRow2"; its numbers go to
        // rows[8] to rows[11] and bit 4 is set in rowsRead.
        const std::string_view key = line.substr(0, std::min(equals, line.find(' ')));
        const std::string_view value = platform::Trim(line.substr(equals + 1));
        if (key == "body_uuid") {
            open->uuid = OrvaneBaseEnv::ConvertStringAcpIntoUCS2(std::string(value));
        } else if (key == "Visible") {
            open->visible = value == "true";
        } else if (key.size() == 10 && key.starts_with("MatrixRow") && key[9] >= '0' && key[9] <= '3') {
            const int row = key[9] - '0';
            ParseRow(value, open->rows + 4 * row);
            open->rowsRead |= 1 << row;
        }
    }
    // The last body has no header after it, so it has to be closed here or it would be lost.
    close();
    return bodies;
}

void ReadLayers(const OvuIniFile& ini, OvvSceneInfo& scene) {
    std::array<unsigned char, kLayers> visible;
    // A layer that the file does not mention counts as visible, whereas its colours below default
    // to 0.
    visible.fill(1);
    for (int layer = 0; layer < kLayers; ++layer) {
        if (const std::optional<int> value = ini.GetInt("LayerVisible", "Layer" + std::to_string(layer)))
            visible[static_cast<std::size_t>(layer)] = static_cast<unsigned char>(*value & 0xFF);
    }
    scene.SetLayerVisibleArray(visible.data());
    for (const bool high : {true, false}) {
        std::array<unsigned char, 4 * kLayers> colors{};
        for (int layer = 0; layer < kLayers; ++layer) {
            const std::optional<std::string> text =
                ini.FindText(high ? "LayerHRGBA" : "LayerLRGBA", "Layer" + std::to_string(layer));
            std::string_view rest = text ? std::string_view(*text) : std::string_view();
            for (int i = 0; text && i < 4; ++i) {
                // Channels missing at the end become 0: "255 128" gives 255 128 0 0. As with
                // visibility, just the low byte is kept.
                const int value = platform::ConsumeNumber<int>(rest).value_or(0);
                colors[static_cast<std::size_t>(4 * layer + i)] = static_cast<unsigned char>(value & 0xFF);
            }
        }
        if (high)
            scene.SetLayerColorHRGBAArray(colors.data());
        else
            scene.SetLayerColorLRGBAArray(colors.data());
    }
}

/// False when the file cannot be read at all.
bool ReadScene(const std::wstring& file, OvvSceneInfo& scene) {
    const std::optional<OvuIniFile> ini = OvuIniFile::Read(file);
    if (!ini)
        return false;
    scene.SetSceneName(OrvaneBaseEnv::ConvertStringAcpIntoUCS2(ini->GetText("Title", "Name")));
    OvbMatrix4 translate;
    OvbMatrix4 rotate;
    // The pairs hold pointers so that the assignment at the end of the loop reaches translate and
    // rotate themselves.
    for (auto [section, matrix] : {std::pair{"TranslateMatrix", &translate}, std::pair{"RotateMatrix", &rotate}}) {
        double elements[16];
        // Starts from the elements of a default matrix, so a row or number missing from the file
        // keeps its value there.
        matrix->GetElements(elements);
        for (int row = 0; row < 4; ++row)
            ParseRow(ini->GetText(section, "Row" + std::to_string(row)), elements + 4 * row);
        *matrix = OvbMatrix4(elements);
    }
    scene.SetModelviewMatrix(rotate * translate);
    scene.SetPersMode(static_cast<OvvSceneInfo::PersMode>(ini->GetInt("ViewBox", "PersMode").value_or(1)));
    double transform[16];
    OvbMatrix4().GetElements(transform);
    for (int row = 0; row < 4; ++row) {
        if (const std::optional<std::string> text =
                ini->FindText("SectionInfo", "ModelTransformMatrixRow" + std::to_string(row)))
            ParseRow(*text, transform + 4 * row);
    }
    scene.SetModelTransformMatrix(OvbMatrix4(transform));
    ReadLayers(*ini, scene);
    // Num only decides whether bodies are looked for; it does not limit them. ReadBodies takes
    // every complete section it finds, even if Num says fewer.
    if (ini->GetInt("CadModel", "Num").value_or(0) > 0)
        scene.SetCadModelInfo(ReadBodies(*ini, "CadModel"));
    if (ini->GetInt("PocFile", "Num").value_or(0) > 0)
        scene.SetPocFileInfo(ReadBodies(*ini, "PocFile"));
    return true;
}

/// The path itself when it names a folder, else its folder part. None when the path cannot be looked at, since its
/// parent would then be taken for the project's folder.
std::optional<std::wstring> FolderOf(const std::wstring& path) {
    const platform::LookUp look = platform::Look(path);
    if (look.Unknown()) {
        LogWarning("cannot look at " + platform::SystemPath(path).string() + ": " + platform::ErrorText(look.error));
        return std::nullopt;
    }
    // A path that is not there goes on to the split as well, so a project file not yet saved still
    // gives its folder.
    if (look.There() && look.info.kind == platform::FileKind::Folder)
        return path;
    std::wstring folder;
    std::wstring name;
    OrvaneBaseEnv::SplitFileName(path.c_str(), folder, name);
    return folder;
}

} // namespace

namespace projectfile {

// True means that the end of the numbering was reached, even with no scene at all or with
// unreadable ones skipped. On false, the scenes added before the failure stay in condition. With
// files 0, 1 and 3, the search ends at 2 and file 3 is not read.
bool ReadSceneFiles(const std::wstring& projectPath, OvvViewCondition& condition) {
    // Must be a named object: it has to live until the function returns, so that all numbers are
    // parsed with a period as decimal point.
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    const std::optional<std::wstring> folder = FolderOf(projectPath);
    if (!folder)
        return false;
    for (int number = 0;; ++number) {
        const std::wstring file = SceneFilePath(*folder, number);
        // The scenes end only where the system says that the next is not there. Ending at one that cannot be looked
        // at would pass the scenes before it off as all of them.
        const platform::LookUp look = platform::Look(file);
        if (look.Absent())
            return true;
        if (look.Unknown()) {
            LogWarning("cannot look at the scene file " + platform::SystemPath(file).string() + ": " +
                       platform::ErrorText(look.error));
            return false;
        }
        // Created anew for each file, so nothing from one scene shows up in the next.
        OvvSceneInfo scene;
        if (!ReadScene(file, scene)) {
            LogError("cannot read scene " + std::to_string(number));
            continue;
        }
        condition.AddSceneInfo(scene);
    }
}

} // namespace projectfile

bool OvuProjectFile::WriteSceneFile(const std::wstring& path, int number, const OvvSceneInfo& scene) {
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    const std::optional<std::wstring> folder = FolderOf(path);
    // An empty folder is refused because SceneFilePath would turn it into "\Scene\...", a path at
    // the root of the drive.
    if (!folder || folder->empty())
        return Fail("no folder for the scene");
    return OvuIniFile::Update(SceneFilePath(*folder, number),
                              [&scene](OvuIniFile& ini) { return WriteScene(ini, scene); });
}

} // namespace ovbase
