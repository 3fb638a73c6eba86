// Opens a project folder at its newest revision, as a host starting afresh does, and tells what it found, one fact a
// line:
//
//   revision 2
//   parent 1
//   comment With the first note
//   clouds 1
//   points 112586
//   depth-map yes
//   note <uuid> <x> <y> <z> <text>
//
// Exits with 1 when the project cannot be opened, and 2 when it is not asked for properly.
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/model/OvmPointCloudInternal.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace ovbase;

std::string Utf8(const std::wstring& text) {
    return OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(text);
}

int Report(const std::wstring& folder) {
    std::vector<OvuProjectRevision> revisions;
    if (!OvuProjectRevisionManagerBase::GetProjectRevisionList(folder, revisions) || revisions.empty()) {
        std::fputs("the folder has no revision\n", stderr);
        return 1;
    }
    const auto newest = std::ranges::max_element(revisions, {}, &OvuProjectRevision::GetRevisionNumber);

    OvuDataFolder dataFolder;
    OvmFiles project(dataFolder);
    if (!project.ReadProject(folder, newest->GetRevisionNumber())) {
        std::fputs("the newest revision cannot be opened\n", stderr);
        return 1;
    }
    fmt::print("revision {}\n", project.GetCurrentProjectRevisionNumber());
    fmt::print("parent {}\n", newest->GetParentRevisionNumber());
    fmt::print("comment {}\n", Utf8(newest->GetRevisionCommentW()));
    fmt::print("clouds {}\n", project.GetAllPointCloudNum(0));
    fmt::print("points {}\n", project.GetAllPointNum(0));
    bool depthMap = false;
    for (OvmPointCloud* cloud : project.GetPointCloudArray()) {
        if (const auto* internal = dynamic_cast<OvmPointCloudInternal*>(cloud))
            depthMap |= internal->GetDepthMap() != nullptr;
    }
    fmt::print("depth-map {}\n", depthMap ? "yes" : "no");
    for (const OvmNote* note : project.GetNoteArray()) {
        if (!note)
            continue;
        const OvbCoord3 at = note->GetPosition();
        fmt::print("note {} {:.3f} {:.3f} {:.3f} {}\n", Utf8(note->GetUUID()), at.x(), at.y(), at.z(),
                   Utf8(note->GetText()));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: journey-reopen PROJECT_FOLDER\n", stderr);
        return 2;
    }
    OrvaneBaseEnv& env = OrvaneBaseEnv::GetInstance();
    env.Initialize(L"", false);
    const int result = Report(OrvaneBaseEnv::ConvertStringUTF8IntoUCS2(argv[1]));
    env.Finalize();
    std::fflush(stdout);
    return result;
}
