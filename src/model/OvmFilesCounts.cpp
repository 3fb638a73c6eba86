/*
 * Counts points, clouds and reference models, and answers questions on recording length and live
 * reception. For points and clouds, the flags choose between all and visible clouds, with or
 * without grid tiles, and their value is also the index into the cached counts, so it is checked
 * before use. There the Get methods go through the cache, while the Calc methods count afresh and
 * serve to fill it. Refused flags give null or -1 for layer counts and 0 for totals.
 */
#include "ovbase/model/OvmFiles.h"

#include "model/OvmFilesState.h"
#include "ovbase/model/OvmDynamicSensor.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/model/OvmRefModel.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ranges>

namespace ovbase {
namespace {

// The view is lazy and runs its filter after this function has returned, so visibleOnly is
// captured by value; a reference would dangle. A visible cloud is one that is both shown and
// opened.
auto CountedClouds(const OvmFiles& files, int flags) {
    const bool visibleOnly = (flags & OvmFiles::kCountVisibleOnly) != 0;
    return NonNull(files.GetPointCloudArray()) | std::views::filter([visibleOnly](const OvmPointCloud* cloud) {
               return !visibleOnly || (cloud->IsShow() && cloud->IsOpened());
           });
}

/// False, with nothing added, unless there is a count for every layer.
bool AddLayerCounts(std::vector<long long>& sums, const std::vector<std::int64_t>& counts) {
    const auto layers = counts | std::views::take(sums.size());
    // The size test must come first, since the minimum of an empty range is undefined. With three
    // sums, the counts 5, 0, 2, 9 add their first three, while 5, -1, 2 is refused because of the
    // negative count.
    if (counts.size() < sums.size() || std::ranges::min(layers) < 0)
        return false;
    std::ranges::transform(sums, layers, sums.begin(), std::plus{});
    return true;
}

// Only OvmDynamicSensorInternal can tell whether its receiver runs; a sensor of another class
// counts as not running.
bool IsReceiverRunning(const OvmDynamicSensor& sensor) {
    const auto* internal = dynamic_cast<const OvmDynamicSensorInternal*>(&sensor);
    return internal && internal->IsReceiveOnlineData();
}

} // namespace

// The pointer leads into the cached vector, so it should be used at once and not kept past a
// change to the point clouds.
const long long* OvmFiles::GetPointCloudLayerPointNumArray(int flags) const {
    if (!ProjectCaches::CheckCountFlags(flags))
        return nullptr;
    const auto update = [&](std::vector<long long>& counts) {
        // Wipes the partial sums, so one cloud without layer counts makes every layer read -1 and
        // not a total that is too low. The -1 values stay cached until the counts are marked
        // stale, for instance by UpdatePointCloudLayerPointNum.
        if (!CalcPointCloudLayerVisiblePointNum(counts, flags))
            std::ranges::fill(counts, -1);
    };
    return m_state->caches.counts[flags].pointsByLayer.Get(update).data();
}

long long OvmFiles::GetPointCloudLayerPointNum(unsigned char layer, int flags) const {
    const long long* counts = GetPointCloudLayerPointNumArray(flags);
    return counts ? counts[layer] : -1;
}

// When this returns false, the array has its full length but may hold the sums of just the clouds
// that came before the failure, so the caller must not use them.
bool OvmFiles::CalcPointCloudLayerVisiblePointNum(std::vector<long long>& counts, int flags) const {
    counts.assign(s_nLayerMaxNum, 0);
    if (!ProjectCaches::CheckCountFlags(flags))
        return false;
    std::vector<std::int64_t> part;
    for (const OvmPointCloud* cloud : CountedClouds(*this, flags)) {
        if (!cloud->GetLayerPointNum(part) || !AddLayerCounts(counts, part))
            return false;
    }
    if (flags & kCountGridTiles)
        for (const OvuGridPointCloudInfoManager* grid : NonNull(m_state->grids))
            if (!grid->CalcLayerPointNum(flags & kCountVisibleOnly, part) || !AddLayerCounts(counts, part))
                return false;
    return true;
}

void OvmFiles::UpdatePointCloudLayerPointNum(bool withGridTiles) const {
    for (const OvmPointCloud* cloud : NonNull(m_state->pointClouds))
        cloud->UpdateLayerPointNum();
    if (withGridTiles)
        for (const OvuGridPointCloudInfoManager* grid : NonNull(m_state->grids))
            grid->UpdateLayerPointNum();
    // Only the counts by layer go stale, for every combination of flags. The total number of
    // points does not depend on how they are spread over the layers.
    for (ProjectCaches::Counts& counts : m_state->caches.counts)
        counts.pointsByLayer.Invalidate();
}

// The result is unsigned and has no room for -1, so refused flags give 0, the same answer as a
// project without points.
unsigned long long OvmFiles::GetAllPointNum(int flags) const {
    if (!ProjectCaches::CheckCountFlags(flags))
        return 0;
    return m_state->caches.counts[flags].points.Get([&](auto& count) { count = CalcAllPointNum(flags); });
}

// With one shown and opened cloud of 100 points and a hidden one of 50, this gives 150, or 100
// with kCountVisibleOnly.
unsigned long long OvmFiles::CalcAllPointNum(int flags) const {
    if (!ProjectCaches::CheckCountFlags(flags))
        return 0;
    unsigned long long count = 0;
    for (const OvmPointCloud* cloud : CountedClouds(*this, flags))
        count += cloud->GetPointNum();
    if (flags & kCountGridTiles)
        for (const OvuGridPointCloudInfoManager* grid : NonNull(m_state->grids))
            count += grid->CalcAllPointNum(flags & kCountVisibleOnly);
    return count;
}

unsigned long long OvmFiles::GetAllPointCloudNum(int flags) const {
    if (!ProjectCaches::CheckCountFlags(flags))
        return 0;
    return m_state->caches.counts[flags].clouds.Get([&](auto& count) { count = CalcAllPointCloudNum(flags); });
}

unsigned long long OvmFiles::CalcAllPointCloudNum(int flags) const {
    if (!ProjectCaches::CheckCountFlags(flags))
        return 0;
    unsigned long long count = m_state->pointClouds.size();
    if (flags & kCountVisibleOnly)
        count = std::ranges::distance(CountedClouds(*this, flags));
    if (flags & kCountGridTiles)
        for (const OvuGridPointCloudInfoManager* grid : NonNull(m_state->grids))
            count += grid->CalcAllPointCloudNum(flags & kCountVisibleOnly);
    return count;
}

unsigned long long OvmFiles::GetAllRefModelNum(bool visibleOnly) const {
    if (!visibleOnly)
        return m_state->refModels.size();
    return m_state->caches.shownRefModels.Get(
        [&](auto& count) { count = std::ranges::count_if(NonNull(m_state->refModels), &OvmRefModel::IsShow); });
}

// Takes the longest recording, not the sum: lengths of 10 and 30 give 30. Sensors on online data
// are passed over, and 0 means that no sensor qualified. Nothing is cached, so each call goes
// through the sensors again.
unsigned long long OvmFiles::GetDynamicSensorMaxRecordTimeLength(bool visibleOnly) const {
    unsigned long long longest = 0;
    for (const OvmDynamicSensor* sensor : NonNull(m_state->sensors)) {
        if ((!visibleOnly || sensor->IsShow()) && sensor->GetCurrentDataType() != OvmDynamicSensor::kOnlineData)
            longest = std::max(longest, sensor->GetRecordTimeLength());
    }
    return longest;
}

// One pass settles both answers, so asking for shown sensors and then for all of them costs a
// single scan. The result is cached: a sensor that starts or stops receiving, or is shown or
// hidden, needs SetDirtyExistsCurrentOnlineReceiveSensor to be noticed.
bool OvmFiles::ExistsCurrentOnlineReceiveSensor(bool visibleOnly) const {
    const auto& receiving = m_state->caches.receivingSensors.Get([&](ProjectCaches::ReceivingSensors& found) {
        // The cache may pass in its previous value, and the loop below only ever sets the flags,
        // so they have to be cleared first.
        found = {};
        for (const OvmDynamicSensor* sensor : NonNull(m_state->sensors)) {
            if (sensor->GetCurrentDataType() != OvmDynamicSensor::kOnlineData || !IsReceiverRunning(*sensor))
                continue;
            found.any = true;
            found.anyShown = found.anyShown || sensor->IsShow();
        }
    });
    return visibleOnly ? receiving.anyShown : receiving.any;
}

void OvmFiles::SetDirtyPointClouds() {
    SetDirtyMMBox();
    m_state->caches.InvalidateCounts(true);
}

// Marks the one combination of flags it is given. A caller whose change affects several of them
// has to call it for each. The number of clouds is left alone, since more or fewer points do not
// alter it.
void OvmFiles::SetDirtyAllPointNum(int flags) {
    if (!ProjectCaches::CheckCountFlags(flags))
        return;
    m_state->caches.counts[flags].points.Invalidate();
    m_state->caches.counts[flags].pointsByLayer.Invalidate();
}

void OvmFiles::SetDirtyAllPointCloudNum(int flags) {
    if (ProjectCaches::CheckCountFlags(flags))
        m_state->caches.counts[flags].clouds.Invalidate();
}

void OvmFiles::SetDirtyAllRefModelNum() {
    m_state->caches.shownRefModels.Invalidate();
    SetDirtyRefModelOctree();
}

void OvmFiles::SetDirtyExistsCurrentOnlineReceiveSensor() {
    m_state->caches.receivingSensors.Invalidate();
}

} // namespace ovbase
