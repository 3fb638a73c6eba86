/*
 * Measures saving a project revision whose large side files have all changed, against copying and
 * syncing the same files by hand. Save first stores revision 1 untimed, then in each round
 * rewrites the side files, times the save, checks what was stored and times the plain copy. The
 * fastest save and the fastest copy go to ReportRatio. A failed check skips the benchmark with an
 * error instead of reporting a ratio.
 */
#include "bench/Projects.h"
#include "bench/Ratio.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "platform/File.h"
#include "platform/FileHints.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ovbase;

constexpr int kSideFiles = 4;
// Keep this a multiple of kBlockBytes: WriteSideFiles appends whole blocks, here 50 of them, and
// would otherwise overshoot, which the size check in Save rejects.
constexpr std::size_t kSideFileBytes = 50 << 20;
constexpr std::size_t kBlockBytes = 1 << 20;
constexpr int kRuns = 3;

using Host = bench::RevisionHost;
using Controller = bench::RevisionController;

std::wstring SideFile(const std::wstring& project, int index) {
    return project + L"/PointCloud/scan" + std::to_wstring(index) + L".poc_layer";
}

/// Side files whose every byte differs from those of the other rounds. They are on the disk before anything is timed.
bool WriteSideFiles(const std::wstring& project, int round) {
    std::vector<char> block(kBlockBytes);
    // The round shifts every byte by 7, modulo 256: byte 0 is 1 in round 0, 8 in round 1 and 22 in
    // round 3. A revision that kept the content of an earlier round therefore fails the comparison
    // in Save. The files of one round are all alike.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 + round * 7 + 1);
    for (int index = 0; index < kSideFiles; ++index) {
        const auto write = [&](platform::File& file) {
            for (std::size_t done = 0; done < kSideFileBytes; done += block.size()) {
                if (!file.Append(block.data(), block.size()))
                    return false;
            }
            return true;
        };
        if (!platform::ReplaceFile(SideFile(project, index), write))
            return false;
    }
    return true;
}

/// What any program would do to keep the files: copy each and sync it.
bool CopyAndSync(const std::wstring& project, const std::wstring& target) {
    std::vector<char> block(kBlockBytes);
    for (int index = 0; index < kSideFiles; ++index) {
        const platform::SystemPath from = SideFile(project, index);
        const platform::SystemPath to = target + L"/scan" + std::to_wstring(index) + L".poc_layer";
        const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool copied = in >= 0 && out >= 0;
        for (ssize_t got = 0; copied && (got = read(in, block.data(), block.size())) > 0;)
            copied = write(out, block.data(), static_cast<std::size_t>(got)) == got;
        // The sync is inside the timed work, so the yardstick pays for reaching the disk and not
        // just for filling the page cache.
        copied = copied && fsync(out) == 0;
        close(in);
        close(out);
        if (!copied)
            return false;
    }
    return true;
}

void Save(benchmark::State& state) {
    const std::wstring project = bench::Scratch("revision-save/project").wstring();
    OrvaneBaseEnv::SetProjectReadOnlyApplication(false);
    OvuDataFolder folder;
    Host host(&folder);
    Controller controller;
    if (!folder.ChangeSession(project) || !WriteSideFiles(project, 0) || host.SaveProjectRevision(L"", controller) != 1)
        return state.SkipWithError("the first revision was not saved");

    double library = std::numeric_limits<double>::infinity();
    double yardstick = std::numeric_limits<double>::infinity();
    for (int round = 1; round <= kRuns; ++round) {
        if (!WriteSideFiles(project, round))
            return state.SkipWithError("the side files cannot be written");
        int revision = 0;
        library = std::min(library, bench::Seconds([&] { revision = host.SaveProjectRevision(L"", controller); }));
        const std::wstring store = project + L"/Revision/poc_layer/" + std::to_wstring(round + 1);
        const auto stored = platform::FoundInfo(store + L"/scan3.poc_layer");
        // Revision 1 was saved before the loop, so round 1 must give revision 2, stored in folder
        // 2. Only the last side file, scan3, is compared, first by size and then by content.
        if (revision != round + 1 || !stored || stored->size != kSideFileBytes ||
            !OvuProjectRevisionManagerBase::IsSameFile(SideFile(project, 3), store + L"/scan3.poc_layer"))
            return state.SkipWithError("the changed side files were not stored");
        // Drops the previous revision's 200 MiB of side files once the new one has been checked,
        // outside both timings, so that they do not pile up on the disk round by round.
        platform::RemoveTree(project + L"/Revision/poc_layer/" + std::to_wstring(round));

        const std::wstring copy = bench::Scratch("revision-save/copy").wstring();
        platform::MakeFolders(copy);
        bool copied = false;
        yardstick = std::min(yardstick, bench::Seconds([&] { copied = CopyAndSync(project, copy); }));
        platform::RemoveTree(copy);
        if (!copied)
            return state.SkipWithError("the yardstick could not copy");
    }
    folder.ClearSession();
    platform::RemoveTree(bench::Scratch("revision-save").wstring());
    bench::ReportRatio(state, library, yardstick, 2);
}

const bool kRegistered = bench::Register("Revision/Save", Save);

} // namespace
