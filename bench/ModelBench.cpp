#include "bench/Ratio.h"
#include "ovbase/model/OvmBody.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmGroup.h"
#include "ovbase/model/OvmInst.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/model/OvmRefPoint.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

using namespace ovbase;

constexpr int kNotesPerGroup = 100;

OvmInst* AddInst(OvmFiles& files, const std::wstring& parentKey) {
    OvmInst* inst = files.GetInstArray()[files.CreateInst()];
    inst->SetTop(parentKey.empty());
    inst->SetParentGroupUniqKey(parentKey);
    return inst;
}

/// A note is in the tree through its reference point. Every other group is hidden.
void AddNotes(OvmFiles& files, int count) {
    OvmGroup* group = nullptr;
    for (int i = 0; i < count; ++i) {
        if (i % kNotesPerGroup == 0) {
            group = files.GetGroupArray()[files.CreateGroup()];
            group->SetUniqKey(L"group-" + std::to_wstring(i));
            group->SetVisible(i / kNotesPerGroup % 2 == 0);
            group->AddParentInst(AddInst(files, {}));
        }
        const std::wstring key = L"point-" + std::to_wstring(i);
        files.GetRefPointArray()[files.CreateRefPoint()]->SetBodyUniqKey(key);
        files.GetNoteArray()[files.CreateNote(-1)]->SetParentBodyUUID(key);
        OvmBody* body = files.GetBodyArray()[files.CreateBody()];
        body->SetUniqKey(key);
        body->AddParentInst(AddInst(files, group->GetUniqKey()));
    }
}

double BuildAndWalkSeconds(benchmark::State& state, int count) {
    OvmFiles files;
    const double seconds = bench::Seconds([&] {
        AddNotes(files, count);
        files.UpdateVisibleByInstTreeVisible();
        files.UpdateNoteRefpointRelation();
    });
    if (std::ranges::count_if(files.GetNoteArray(), &OvmNote::IsShowForDraw) != count / 2)
        state.SkipWithError("the notes of the hidden groups are not the hidden ones");
    return seconds;
}

/// Ten times the notes must cost about ten times as much. The two sizes take turns, so that both meet the same load
/// of the machine, and the fastest run of each counts.
void Scaling(benchmark::State& state) {
    constexpr int kRuns = 5;
    double few = std::numeric_limits<double>::infinity();
    double many = few;
    for (int run = 0; run < kRuns; ++run) {
        few = std::min(few, BuildAndWalkSeconds(state, 10'000));
        many = std::min(many, BuildAndWalkSeconds(state, 100'000));
    }
    bench::ReportRatio(state, many, few, 15);
}

const bool kRegistered = bench::Register("Model/Scaling", Scaling);

} // namespace
