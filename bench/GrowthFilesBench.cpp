/*
 * Times reading, writing, merging and deleting on settings, scenes, notes, projects, primitive
 * models, point clouds and revision lists, and sets the time at the largest size against the time
 * at the smallest. Each case hands `Growth` a base size and a `prepare` function; `prepare` builds
 * the input and returns a `Job` whose closures own what they need. `Growth` times `work`, then
 * runs `check` untimed, and gives up on the case at the first wrong answer. Cases pass data
 * through files in scratch folders named after the case, with the size in the folder or file name,
 * so that sizes do not read one another's output. The `...Holds` helpers read a file back and
 * compare counts, serving as the check of the writers and as the timed work of the readers.
 */
#include "bench/Projects.h"
#include "bench/Ratio.h"
#include "bench/Room.h"
#include "foundation/Xml.h"
#include "ovbase/draw/OvvSceneInfo.h"
#include "ovbase/draw/OvvViewCondition.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/foundation/OvxDOMDocument.h"
#include "ovbase/foundation/OvxDOMNode.h"
#include "ovbase/foundation/OvxXMLPlatformUtils.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesRecords.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveGroup.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "support/PeakMemory.h"
#include "wql/WqmPointCloud.h"
#include "wql/WqmPointCloudWriter.h"

#include <fmt/format.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// How the file readers and writers grow: each runs at 1x, 2x, 4x and 8x its input. The yardstick is eight times the
// 1x time, so a `ratio` near 1 is linear and one that grows with the input is not. Counters give each time in ms and
// each peak of resident memory in MiB, a lower bound where the allocator reuses what earlier work freed.
namespace {

using namespace ovbase;

// `Growth` takes the first entry as the unit and the last as the multiple of the yardstick, so 1
// must stay first and the largest factor last.
constexpr std::array<int, 4> kFactors = {1, 2, 4, 8};
/// Room for n log n, and for caches that a small input fits in.
constexpr double kTarget = 2.0;

/// The work of one size, and the check of its answer, which is not timed.
struct Job {
    // The only timed part. False means that the operation failed or that its answer was wrong.
    std::function<bool()> work;
    // Accepts by default, for work that already verifies its own result.
    std::function<bool()> check = [] { return true; };
};

/// `prepare(n)` builds the input of size n outside the timing.
void Growth(benchmark::State& state, int base, const std::function<Job(int n)>& prepare) {
    // Zeros are only placeholders: the ratio is reported after the loop has filled all the
    // entries, and an early return skips it.
    std::array<double, kFactors.size()> seconds{};
    for (std::size_t i = 0; i < kFactors.size(); ++i) {
        const int n = base * kFactors[i];
        // Lives for one pass of the loop, so the input held by its closures is released before the
        // next, larger one is prepared.
        const Job job = prepare(n);
        bool done = false;
        // `work` runs once per `prepare`. Jobs that change their own files, such as the merge and
        // the note deletion, rely on this: a second run would start from the result of the first.
        const testing_support::Cost cost = testing_support::CostOf([&] { done = job.work(); });
        // `check` runs only after `work` has succeeded, so it may assume that the output was
        // written.
        if (!done || !job.check()) {
            state.SkipWithError(fmt::format("wrong answer at {}", n).c_str());
            return;
        }
        seconds[i] = cost.seconds;
        const std::string factor = std::to_string(kFactors[i]) + "x";
        state.counters["ms_" + factor] = cost.seconds * 1000;
        // Peak memory is optional; where it was not measured, the counter is left out instead of
        // showing zero.
        if (cost.peakBytes)
            state.counters["MiB_" + factor] = static_cast<double>(*cost.peakBytes) / (1 << 20);
    }
    // With 10 ms at 1x and 100 ms at 8x the ratio is 100 / (10 * 8) = 1.25, within the target. A
    // quadratic cost would give 640 / 80 = 8.
    bench::ReportRatio(state, seconds.back(), seconds.front() * kFactors.back(), kTarget);
}

// Makes the folder if needed and returns its path without a trailing slash, so callers add "/name"
// themselves.
std::wstring Folder(const std::string& name) {
    const platform::SystemPath folder = bench::Scratch("growth/" + name);
    platform::MakeFolders(folder);
    return folder.wstring();
}

// Puts a project with nothing but an empty `env` in place of whatever an earlier run left at this
// path, so that the writers start from a known state.
std::wstring EmptyProject(const std::string& name) {
    const std::wstring path = Folder(name) + L"/Top.qvprojx";
    platform::ReplaceFile(path, "<orvane_project><env/></orvane_project>");
    return path;
}

// One scene of `bodies` placed bodies. Body 4, for example, gets the key
// {00000004-0000-4000-8000-000000000000}, the flag true because 4 % 3 is 1, and a matrix whose
// last four values are 4.5, 2.25, 3 and 1.
OvvSceneInfo SceneOf(int bodies) {
    OvvSceneInfo scene;
    scene.SetSceneName(L"scene");
    OvvSceneInfo::BodyInfo clouds;
    for (int i = 0; i < bodies; ++i) {
        const double placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, i + 0.5, 2.25, 3, 1};
        // The number makes the keys distinct, which `SceneHolds` needs in order to count n bodies.
        // The text is plain ASCII, so the next line can widen it character by character.
        const std::string uuid = fmt::format("{{{:08x}-0000-4000-8000-000000000000}}", i);
        clouds.emplace(std::wstring(uuid.begin(), uuid.end()), std::pair{i % 3 != 0, OvbMatrix4(placed)});
    }
    scene.SetPocFileInfo(std::move(clouds));
    return scene;
}

// Wants exactly one scene with n bodies. Only the counts are compared, not the flags or the
// matrices.
bool SceneHolds(const std::wstring& project, int n) {
    OvvViewCondition read;
    return OvuProjectFile::ReadViewCondition(project, read, true) && read.GetSceneInfoArray().size() == 1 &&
           read.GetSceneInfoArray()[0].GetPocFileInfo().size() == static_cast<std::size_t>(n);
}

void SceneWrite(benchmark::State& state) {
    Growth(state, 1000, [](int n) {
        const std::wstring project = EmptyProject("scene-write-" + std::to_string(n));
        // The capture initialiser builds the scene while the job is being prepared, so the timing
        // covers only the write.
        return Job{[project, scene = SceneOf(n)] { return OvuProjectFile::WriteSceneFile(project, 0, scene); },
                   [project, n] { return SceneHolds(project, n); }};
    });
}

void SceneRead(benchmark::State& state) {
    Growth(state, 1000, [](int n) {
        const std::wstring project = EmptyProject("scene-read-" + std::to_string(n));
        OvuProjectFile::WriteSceneFile(project, 0, SceneOf(n));
        // Reading is the measured work and the comparison of counts is negligible beside it, so no
        // separate check is given.
        return Job{[project, n] { return SceneHolds(project, n); }};
    });
}

/// Settings of n sections written one key at a time, then read back.
void IniWrite(benchmark::State& state) {
    Growth(state, 2000, [](int n) {
        return Job{[n] {
            // The time covers the whole round trip: 2n single settings, the text of all sections,
            // and parsing that text into a second object. At 8x that is 16,000 sections and 32,000
            // settings.
            OvuIniFile ini;
            for (int i = 0; i < n; ++i) {
                const std::string section = "Section" + std::to_string(i);
                if (!ini.SetInt(section, "A", i) || !ini.SetText(section, "B", "text"))
                    return false;
            }
            // The last section is the one asked for, so a text cut short would be noticed.
            return OvuIniFile(ini.Text()).GetInt("Section" + std::to_string(n - 1), "A") == n - 1;
        }};
    });
}

std::vector<OvmFiles::NoteInfo> NotesOf(int n) {
    std::vector<OvmFiles::NoteInfo> notes;
    // Ids run from 1 to n without gaps; `NoteDelete` counts on id n / 2 being among them.
    for (int id = 1; id <= n; ++id) {
        OvmFiles::NoteInfo note;
        note.id = id;
        note.name = L"note " + std::to_wstring(id);
        note.text = L"two\nlines";
        note.position[0] = 123456789.0 + id;
        note.uuid = L"{note-" + std::to_wstring(id) + L"}";
        notes.push_back(std::move(note));
    }
    return notes;
}

// Compares counts only. `groups` defaults to 0 for the projects that start out empty and receive
// nothing but notes.
bool ProjectHolds(const std::wstring& project, std::size_t bodies, std::size_t notes, std::size_t groups = 0) {
    OvmFiles files;
    return OvuProjectFile::ReadFiles(project, files, true) && files.GetBodyArray().size() == bodies &&
           files.GetNoteArray().size() == notes && files.GetGroupArray().size() == groups;
}

/// A project of n bodies in n / 10 groups, each placed by one instance.
std::string ProjectText(int n) {
    // n should be a multiple of 10. With n = 25 only groups 0 and 1 would be written, while bodies
    // 20 to 24 would name group 2.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane_project>\n<env><save_date>x</save_date></env>\n<groups>";
    for (int i = 0; i < n / 10; ++i)
        text += fmt::format("<group id=\"{0}\"><name>group {0}</name><uuid>{{group-{0}}}</uuid></group>\n", i);
    text += "</groups>\n<bodies>\n";
    // Integer division puts ten consecutive bodies in a group: bodies 0 to 9 name group 0, bodies
    // 10 to 19 group 1.
    for (int i = 0; i < n; ++i)
        text += bench::BodyElement(i, fmt::format("{{group-{}}}", i / 10));
    return text + "</bodies>\n</orvane_project>\n";
}

void ProjectRead(benchmark::State& state) {
    Growth(state, 5000, [](int n) {
        const std::wstring project = Folder("project-read-" + std::to_string(n)) + L"/Top.qvprojx";
        platform::ReplaceFile(project, ProjectText(n));
        // Adds the notes through the library to the text written just before, so the file read at
        // 1x holds 5,000 bodies, 500 groups and 500 notes.
        OvuProjectFile::OverwriteFilesWithNewNotes(project, n, NotesOf(n / 10));
        return Job{[project, n] { return ProjectHolds(project, n, n / 10, n / 10); }};
    });
}

/// A project of one group whose name comments cut into n pieces, as a hostile file may.
void ElementTextRead(benchmark::State& state) {
    Growth(state, 50000, [](int n) {
        const std::wstring project = Folder("element-text-read-" + std::to_string(n)) + L"/Top.qvprojx";
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orvane_project>\n<env><save_date>x</save_date>"
                           "</env>\n<groups><group id=\"0\"><name>";
        // Each piece is one letter followed by an empty comment, eight characters in all, so the
        // name takes 400,000 characters at 1x and 3,200,000 at 8x. A reader that copied the text
        // gathered so far for each new piece would show quadratic growth here.
        for (int i = 0; i < n; ++i)
            text += "x<!---->";
        platform::ReplaceFile(project, text + "</name><uuid>{group-0}</uuid></group>\n</groups>\n</orvane_project>\n");
        // The answer is the single group. Its name is read but not compared.
        return Job{[project] { return ProjectHolds(project, 0, 0, 1); }};
    });
}

void NotesWrite(benchmark::State& state) {
    Growth(state, 2000, [](int n) {
        const std::wstring project = EmptyProject("notes-write-" + std::to_string(n));
        // The notes are captured by value while preparing, so building them is not timed.
        return Job{
            [project, n, notes = NotesOf(n)] { return OvuProjectFile::OverwriteFilesWithNewNotes(project, n, notes); },
            [project, n] { return ProjectHolds(project, 0, n); }};
    });
}

void NoteDelete(benchmark::State& state) {
    Growth(state, 2000, [](int n) {
        const std::wstring project = EmptyProject("note-delete-" + std::to_string(n));
        OvuProjectFile::OverwriteFilesWithNewNotes(project, n, NotesOf(n));
        // Deletes one note from the middle, id 1000 of 2000 at 1x. The cost is that of rewriting
        // the file, and n - 1 notes must remain.
        return Job{[project, n] { return OvuProjectFile::DeleteSpecifiedNoteAndOverwriteFile(project, n, n / 2); },
                   [project, n] { return ProjectHolds(project, 0, n - 1); }};
    });
}

// Switches on the four kinds of model and the three colours; other options keep the defaults of
// their type.
OvuProjectFile::WriteXmlOptionInfo Everything() {
    OvuProjectFile::WriteXmlOptionInfo options;
    options.writePiping = options.writeMember = options.writePlane = options.writeDuct = true;
    options.writePipingColor = options.writeMemberColor = options.writeDuctColor = true;
    return options;
}

/// One piping model of n cylinders in groups of a hundred.
void AddCylinders(OvmFiles& files, int n) {
    OvmPrimitiveModel& model = *files.GetPrimitiveModelArray()[static_cast<std::size_t>(files.CreatePrimitiveModel())];
    model.SetSystemType(OvmPrimitiveModel::SYSTEM_PIPE);
    model.SetBodyUniqKey(L"{pipe}");
    OvmPrimitiveGroup* group = nullptr;
    for (int id = 0; id < n; ++id) {
        // The first id, 0, satisfies this, so `group` is set before it is first used. With n =
        // 2000 the model gets 20 groups, numbered 1 to 20.
        if (id % 100 == 0) {
            group = model.GetPrimitiveGroupArray()[static_cast<std::size_t>(model.CreatePrimitiveGroup())];
            group->SetGroupID(id / 100 + 1);
            model.AddChildPrimitiveGroup(group);
        }
        const int index = model.CreatePrimitiveElement(OvmPrimitiveElement::PRIMITIVE_CYLINDER);
        OvmPrimitiveElement& element = *model.GetPrimitiveElementArray()[static_cast<std::size_t>(index)];
        // The id is set through the model, by index, and starts at 1, while `index` is the
        // position in the model's element array.
        model.SetElementID(index, id + 1);
        element.SetName(L"E" + std::to_wstring(id));
        // A cast to a reference throws if the element is of another type, so a wrong kind cannot
        // pass unnoticed.
        auto& cylinder = dynamic_cast<OvmPrimitiveElementCylinder&>(element);
        // Radii cycle through 50 to 56, so neighbouring elements differ.
        cylinder.SetRadius(static_cast<float>(50 + id % 7));
        cylinder.SetAxis(OvbVector3(0, 0, 1000));
        group->AddChildPrimitiveElement(&element);
    }
}

// Adds up the elements of all models, so the result does not depend on how the reader spreads them
// over models.
std::size_t ElementCount(const OvmFiles& read) {
    std::size_t count = 0;
    for (const OvmPrimitiveModel* model : read.GetPrimitiveModelArray())
        count += model->GetPrimitiveElementArray().size();
    return count;
}

bool ExportedHolds(const std::wstring& path, int n) {
    OvmFiles read;
    return OvuProjectFile::ReadPrimitiveXmlFile(path, read) && ElementCount(read) == static_cast<std::size_t>(n);
}

// Writes the input of the read case before its timing starts. The models are local and gone on
// return, so the reader works from the file alone.
std::wstring Exported(const std::string& name, int n) {
    const std::wstring path = Folder(name) + L"/models.xml";
    OvmFiles files;
    AddCylinders(files, n);
    OvuProjectFile::WritePrimitiveXmlFile(files, platform::ToUtf8(path), Everything());
    return path;
}

void PrimitiveXmlWrite(benchmark::State& state) {
    Growth(state, 2000, [](int n) {
        const std::wstring path = Folder("primitives-write-" + std::to_string(n)) + L"/models.xml";
        // `std::function` needs a callable that can be copied. A shared pointer lets the closure
        // be copied without copying the models.
        const auto files = std::make_shared<OvmFiles>();
        AddCylinders(*files, n);
        return Job{[files, path] {
                       return OvuProjectFile::WritePrimitiveXmlFile(*files, platform::ToUtf8(path), Everything());
                   },
                   [path, n] { return ExportedHolds(path, n); }};
    });
}

void PrimitiveXmlRead(benchmark::State& state) {
    Growth(state, 2000, [](int n) {
        const std::wstring path = Exported("primitives-read-" + std::to_string(n), n);
        return Job{[path, n] { return ExportedHolds(path, n); }};
    });
}

void PrimitiveXmlMerge(benchmark::State& state) {
    Growth(state, 2000, [](int n) {
        const std::string name = "primitives-merge-" + std::to_string(n);
        // The host builds the exported file as a project file of one section.
        const std::wstring exported = Folder(name) + L"/exported.xml";
        {
            OvmFiles files;
            AddCylinders(files, n);
            // Declared before the document, so it is destroyed after it and the XML library stays
            // in use for the document's whole life.
            const OvxXMLPlatformUtils::UseXML useXml;
            xml::Document document = xml::CreateDocument(u"orvane_project");
            xercesc::DOMElement* section = document->createElement(u"primitivemodels");
            // The section has to hang from the root element, or it would not be part of the file
            // written below.
            document->getDocumentElement()->appendChild(section);
            OvxDOMDocument wrapped(document.get());
            OvxDOMElement parent(section, &wrapped);
            OvuProjectFile::WritePrimitiveXmlFile(files, &wrapped, &parent, Everything());
            xml::WriteFile(*document, exported);
        }
        const std::wstring project = Folder(name) + L"/Top.qvprojx";
        // The project starts with a section that holds no models, so the n elements counted after
        // the merge must come from the exported file.
        platform::ReplaceFile(project,
                              R"(<orvane_project><primitivemodels exist_but_not_exported="yes"/></orvane_project>)");
        return Job{[project, exported] { return OvuProjectFile::MergeFileFromPrimitiveModelXml(project, exported); },
                   [project, n] {
                       OvmFiles read;
                       return OvuProjectFile::ReadFiles(project, read, true) &&
                              ElementCount(read) == static_cast<std::size_t>(n);
                   }};
    });
}

void PointCloudWriteAndOpen(benchmark::State& state) {
    Growth(state, 1'000'000, [](int n) {
        const std::string path = platform::ToUtf8(Folder("clouds") + L"/cloud-" + std::to_wstring(n) + L".poc");
        // The points are generated while preparing and shared with the closure, so only writing
        // and opening are timed.
        const auto room = std::make_shared<bench::RoomPoints>(static_cast<std::uint64_t>(n));
        return Job{[room, path, n] {
            {
                // The inner scope ends the writer's life after `Finish` and before the same path
                // is opened for reading.
                wql::WqmPointCloudWriter writer(path, bench::RoomPoints::Options());
                writer.Add(room->Batch());
                writer.Finish();
            }
            wql::WqmPointCloud cloud;
            return cloud.ReOpenOutOfCoreFile(path) && cloud.GetPointNum() == static_cast<std::uint64_t>(n);
        }};
    });
}

/// The list of a project of n revisions, each with its information file, listed twice: the first listing reads the
/// versions from each revision's project file and keeps them in its information file for the second.
void RevisionList(benchmark::State& state) {
    // The first listing has to store versions in the information files, so the application is
    // declared not to be read-only. The setting is static and nothing here puts it back.
    OrvaneBaseEnv::SetProjectReadOnlyApplication(false);
    Growth(state, 50, [](int n) {
        const std::wstring project = Folder("revisions-" + std::to_string(n)) + L"/project";
        OvuDataFolder folder;
        // The host is given the address of `folder`, which is therefore declared first and
        // destroyed last.
        bench::RevisionHost host(&folder);
        bench::RevisionController controller("<orvane_project><env><aboutbox_version>1</aboutbox_version>"
                                             "<pt_schema_version>2</pt_schema_version><dr_schema_version>3"
                                             "</dr_schema_version></env></orvane_project>");
        // The session names the project that the revisions are saved to, so it is opened before
        // the first save and cleared before the timed listing.
        folder.ChangeSession(project);
        for (int revision = 1; revision <= n; ++revision)
            host.SaveProjectRevision(L"comment " + std::to_wstring(revision), controller);
        folder.ClearSession();
        return Job{[project, n] {
            for (int listing = 0; listing < 2; ++listing) {
                std::vector<OvuProjectRevision> revisions;
                // The 2 is the `pt_schema_version` of the text given to the controller above. Both
                // listings must return it, whether it was read from a project file or from what
                // the first listing kept.
                if (!OvuProjectRevisionManagerBase::GetProjectRevisionList(project, revisions) ||
                    revisions.size() != static_cast<std::size_t>(n) || revisions.back().GetPtSchemaVersion() != 2)
                    return false;
            }
            return true;
        }};
    });
}

// The chain stops at the first registration that yields false, and the cases after it would then
// not be registered.
const bool kRegistered =
    bench::Register("GrowthFiles/SceneWrite", SceneWrite) && bench::Register("GrowthFiles/SceneRead", SceneRead) &&
    bench::Register("GrowthFiles/IniWrite", IniWrite) && bench::Register("GrowthFiles/ProjectRead", ProjectRead) &&
    bench::Register("GrowthFiles/ElementTextRead", ElementTextRead) &&
    bench::Register("GrowthFiles/NotesWrite", NotesWrite) && bench::Register("GrowthFiles/NoteDelete", NoteDelete) &&
    bench::Register("GrowthFiles/PrimitiveXmlWrite", PrimitiveXmlWrite) &&
    bench::Register("GrowthFiles/PrimitiveXmlRead", PrimitiveXmlRead) &&
    bench::Register("GrowthFiles/PrimitiveXmlMerge", PrimitiveXmlMerge) &&
    bench::Register("GrowthFiles/PointCloudWriteAndOpen", PointCloudWriteAndOpen) &&
    bench::Register("GrowthFiles/RevisionList", RevisionList);

} // namespace
