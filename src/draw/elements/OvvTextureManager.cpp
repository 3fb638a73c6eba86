/*
 * Keeps texture lists by id and decides frame by frame which detail textures and image buffers may
 * stay in memory. PrepareDrawing drives the work: it numbers the frame, closes scheduled lists,
 * frees what the view stopped using, runs the loaders and lets the draw methods add detail while
 * the GPU budget has room. Requests for detail go through JudgeEnableRequestLoadDetailTexture,
 * whose refusals set view flags that IsNeedInvalidateView and the next PrepareDrawing read. Uses
 * stamped with the frame number form a history, oldest first, from which image buffers are freed.
 * The budgets are static and shared by the managers, while each manager counts its own usage.
 */
#include "ovbase/draw/elements/OvvTextureManager.h"

#include "draw/GlScopes.h"
#include "foundation/ScopeExit.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/elements/OvvTextureDrawMethodInterface.h"
#include "ovbase/draw/elements/OvvTextureListTextureInfo.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "platform/Clock.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <unordered_set>
#include <utility>

namespace ovbase {
namespace {

using enum OvvTextureList::TextureQuality;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
// An emergency release starts at one and a half times the image buffer budget, so usage between
// the budget and this bound waits for the next frame of a view at rest.
constexpr double kEmergencyFactor = 1.5;
/// Detail may grow while the GPU holds less than this share of its budget.
constexpr double kEnoughFreeGPUShare = 0.9;
/// Freeing image buffers goes down to this share of their budget.
constexpr double kBufferFreeTarget = 0.7;
// Detail textures are freed against the oldest of this many frames of the view, so one that drops
// out of sight for a frame or two is not reloaded at once.
constexpr std::size_t kRecentDrawNumbers = 5;
// Stale records are dropped only beyond this count, and only while the image buffers are within
// their budget; over the budget, the freeing walk shortens the history itself.
constexpr std::size_t kHistoryCleanupCount = 1000000;
/// Walks over the history look at the clock after this many records and give up after the time limit.
constexpr std::size_t kHistoryClockCheck = 1000;
// Both walks run inside PrepareDrawing, so this limits how long one of them can hold up a frame.
// What is left over waits for a later walk.
constexpr std::uint32_t kHistoryWalkLimitMs = 100;
/// The next texture-list id of the process: projects keep one id for all managers.
std::atomic<std::int64_t> s_nextListId = 0;

/// Every texture manager alive, so that a cleared project's lists close in each.
struct LiveManagers {
    // ScheduleCloseTextureListEverywhere takes this lock first and a manager's
    // m_scheduledClosesLock second. Taking them in the other order elsewhere could deadlock.
    std::mutex lock;
    std::unordered_set<OvvTextureManager*> managers;
};

LiveManagers& Live() {
    static auto* const live = new LiveManagers; // managers may end after the library's statics
    return *live;
}

/// Loaders keep running this long after the last view drew textures.
constexpr std::uint32_t kLoaderIdleMs = 60000;
constexpr int kMaxGlErrorsLogged = 32;

// A budget of 4 GiB gives a bound of 6 GiB.
std::uint64_t EmergencyBound(std::uint64_t bytes) {
    // A budget of more than two thirds of the range (a host's "no limit") has a bound beyond it: the largest value,
    // not the undefined conversion, which gives 0 and so an emergency release at every registration.
    const double bound = static_cast<double>(bytes) * kEmergencyFactor;
    // The test is against 2^64 itself because a double cannot hold 2^64 - 1: that value would
    // round up to 2^64.
    constexpr double kBeyondRange = 18446744073709551616.0; // 2^64
    return bound >= kBeyondRange ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(bound);
}

// The division is done in floating point, so a budget of 0 gives infinity or NaN. Both compare
// false, and a zero budget therefore never counts as having room.
bool Below(std::uint64_t usage, std::uint64_t budget, double share) {
    return static_cast<double>(usage) / static_cast<double>(budget) < share;
}

} // namespace

// PrepareDrawing copies this into the manager's m_gpuBudget, so a new value counts from the
// manager's next prepared frame. The image buffer budgets below are read directly and count at
// once.
std::uint64_t OvvTextureManager::s_iMaxGPUMemorySizeAllowed = kGiB;
std::uint64_t OvvTextureManager::s_iMaxImageBufferMemorySizeAllowed = 4 * kGiB;
std::uint64_t OvvTextureManager::s_iMaxImageBufferMemorySizeAllowedForPrintingMode = 8 * kGiB;
// The two bounds must stay in step with their budgets at the factor of 1.5 (4 to 6 GiB, 8 to 12
// GiB), which is why the setters write both values together.
std::uint64_t OvvTextureManager::s_iEmergencyImageBufferMemoryReleaseDecisionBound = 6 * kGiB;
std::uint64_t OvvTextureManager::s_iEmergencyImageBufferMemoryReleaseDecisionBoundForPrintingMode = 12 * kGiB;

void OvvTextureManager::SetMaxImageBufferMemorySizeAllowed(std::uint64_t bytes) {
    s_iMaxImageBufferMemorySizeAllowed = bytes;
    s_iEmergencyImageBufferMemoryReleaseDecisionBound = EmergencyBound(bytes);
}

void OvvTextureManager::SetMaxImageBufferMemorySizeAllowedForPrintingMode(std::uint64_t bytes) {
    s_iMaxImageBufferMemorySizeAllowedForPrintingMode = bytes;
    s_iEmergencyImageBufferMemoryReleaseDecisionBoundForPrintingMode = EmergencyBound(bytes);
}

const std::wstring& OvvTextureManager::GetSimpleTextureFolderName() {
    static const std::wstring name = L"Simple";
    return name;
}

const std::wstring& OvvTextureManager::GetDetailTextureFolderName() {
    static const std::wstring name = L"Detail";
    return name;
}

const std::wstring& OvvTextureManager::GetImageMappingFileStandardName() {
    static const std::wstring name = L"TextureMap.dat";
    return name;
}

OvvTextureManager::OvvTextureManager() {
    const std::lock_guard lock(Live().lock);
    Live().managers.insert(this);
}

// The manager leaves the live set first, so that ScheduleCloseTextureListEverywhere on another
// thread cannot reach it while its members are being torn down.
OvvTextureManager::~OvvTextureManager() {
    {
        const std::lock_guard lock(Live().lock);
        Live().managers.erase(this);
    }
    m_lists.clear(); // Each list stops its loader and deletes its textures.
    // The set is moved out before the walk, so a draw method that unregisters itself from within
    // ForgetTextureManager erases from an empty set and does not disturb the loop.
    for (OvvTextureDrawMethodInterface* method : std::exchange(m_drawMethods, {}))
        method->ForgetTextureManager();
}

// Lists

std::int64_t OvvTextureManager::CreateNewTextureList(const std::wstring& folderPath) {
    const std::int64_t id = s_nextListId++;
    m_lists[id] = std::make_unique<OvvTextureList>(this, id, folderPath);
    return id;
}

std::int64_t OvvTextureManager::OpenTextureImageMappingFile(const std::wstring& folderPath,
                                                            const std::wstring& indexPath) {
    return OpenTextureList(s_nextListId++, folderPath, indexPath);
}

// A list already open under this id is replaced, and the old one is destroyed in the assignment.
// Pointers got earlier from GetTextureList for the id are then dangling.
std::int64_t OvvTextureManager::OpenTextureList(std::int64_t listID, const std::wstring& folderPath,
                                                const std::wstring& indexPath) {
    auto& list = m_lists[listID];
    list = std::make_unique<OvvTextureList>(this, listID, folderPath);
    list->LoadTextureImageMappingFile(indexPath);
    return listID;
}

// Returns the project's list in this manager, opening it when needed. A negative id means that no
// manager has opened it yet; the new id is stored in the project so that other managers use the
// same one. Without a folder or an index file nothing is opened, and the result is null unless the
// list is already here.
OvvTextureList* OvvTextureManager::OpenTextureListOf(OvmFiles& project) {
    const std::wstring& folder = project.GetTextureImageFolder();
    const std::wstring& index = project.GetTextureImageMappingFile();
    const std::int64_t id = project.GetTextureListID();
    if (id < 0) {
        if (folder.empty() || index.empty())
            return nullptr;
        project.SetTextureListID(OpenTextureImageMappingFile(folder, index));
    } else if (!GetTextureList(id) && !folder.empty() && !index.empty()) {
        // Another manager opened the project's list: this one opens its own under the same id.
        OpenTextureList(id, folder, index);
    }
    return GetTextureList(project.GetTextureListID());
}

OvvTextureList* OvvTextureManager::GetTextureList(std::int64_t listID) const {
    const auto found = m_lists.find(listID);
    return found != m_lists.end() ? found->second.get() : nullptr;
}

// The close is only noted here and carried out in CloseScheduledLists during a frame. The value
// true means the caller expects the list to be open, so a missing one is logged.
void OvvTextureManager::ScheduleCloseTextureList(std::int64_t listID) {
    const std::lock_guard lock(m_scheduledClosesLock);
    m_scheduledCloses[listID] = true;
}

void OvvTextureManager::ScheduleCloseTextureListEverywhere(std::int64_t listID) {
    const std::lock_guard lock(Live().lock);
    for (OvvTextureManager* manager : Live().managers) {
        const std::lock_guard scheduled(manager->m_scheduledClosesLock);
        // The value false lets managers without this list drop the entry silently. An entry
        // already scheduled with true stays as it is, since try_emplace does not overwrite.
        manager->m_scheduledCloses.try_emplace(listID, false);
    }
}

// The manager does not own the method. A method must unregister before it is destroyed, or the
// next notice goes to a dead object.
void OvvTextureManager::RegisterTextureDrawMethod(OvvTextureDrawMethodInterface* method) {
    if (method)
        m_drawMethods.insert(method);
}

void OvvTextureManager::UnregisterTextureDrawMethod(OvvTextureDrawMethodInterface* method) {
    m_drawMethods.erase(method);
}

// The walk is over the live set, so a notice must not register or unregister draw methods.
template <class Notice>
void OvvTextureManager::NotifyDrawMethods(Notice notice) {
    for (OvvTextureDrawMethodInterface* method : m_drawMethods)
        notice(*method);
}

// Views

OvvTextureManager::TextureViewInfo* OvvTextureManager::FindView(int viewId) {
    if (viewId >= 0 && viewId < static_cast<int>(m_views.size()))
        return &m_views[static_cast<std::size_t>(viewId)];
    LogError("the texture manager knows no such view");
    return nullptr;
}

const OvvTextureManager::TextureViewInfo* OvvTextureManager::FindView(int viewId) const {
    return const_cast<OvvTextureManager*>(this)->FindView(viewId);
}

const OvvTextureManager::TextureViewInfo* OvvTextureManager::GetViewInfo(int viewId) const {
    return FindView(viewId);
}

// View ids are indexes into m_views. Registering id 3 with no records yet makes four, with 0 to 2
// in their default state; registering a known id again resets its record.
void OvvTextureManager::RegisterNewViewID(int viewId) {
    if (viewId < 0)
        return;
    // The records are grown up to the id; no manager gives ids beyond its limit.
    if (viewId >= OvvDrawMethodManager::MAX_VIEW_NUM) {
        LogError("the texture manager takes no view id this large");
        return;
    }
    if (viewId >= static_cast<int>(m_views.size()))
        m_views.resize(static_cast<std::size_t>(viewId) + 1);
    else
        m_views[static_cast<std::size_t>(viewId)] = TextureViewInfo();
}

void OvvTextureManager::ResetViewInfo() {
    m_views.clear();
}

void OvvTextureManager::SetNeedFreeUnusedTexture(int viewId, bool on) {
    if (TextureViewInfo* view = FindView(viewId))
        view->needFreeUnusedTexture = on;
}

void OvvTextureManager::SetRequestingLoadTextureImage(int viewId, bool on) {
    if (TextureViewInfo* view = FindView(viewId))
        view->requestingLoadTextureImage = on;
}

// Tells whether the view needs another frame although nothing in the scene changed: to free
// textures, to show loaded images, or to go on adding detail in steps. While printing it is false,
// so no extra frames are asked for.
bool OvvTextureManager::IsNeedInvalidateView(int viewId) const {
    const TextureViewInfo* view = FindView(viewId);
    if (!view || m_printing)
        return false;
    if (view->needFreeUnusedTexture || view->requestingLoadTextureImage)
        return true;
    // A detail texture refused over the budget asks for the frames that free what the view no longer uses. When the
    // view's last frame used every detail texture there is, no frame would free any, and a still view would be
    // repainted for ever.
    if (view->detailRefusedOverBudget && !view->recentDrawNumbers.empty()) {
        const std::uint32_t lastFrame = view->recentDrawNumbers.back();
        if (std::ranges::any_of(m_lists, [lastFrame](const auto& entry) {
                return entry.second && entry.second->HasDetailTextureUnusedSince(lastFrame);
            }))
            return true;
    }
    if (!view->detailIncreaseAllowed || !view->detailIncreased)
        return false;
    // Growth that has just succeeded asks for one more frame as long as there is room. The
    // repainting ends once a frame adds nothing, the view may no longer grow, or 90 percent of the
    // GPU budget is in use.
    return IsExistEnoughFreeGPUMemory();
}

// The frame

void OvvTextureManager::PrepareDrawing(int viewId, bool useTexture, bool useDetailTexture, bool viewOperating,
                                       bool printing, bool completeDraw) {
    TextureViewInfo* view = FindView(viewId);
    if (!view) {
        // With an unknown view the frame gets no new draw number, and nothing is freed or loaded.
        m_currentView = -1;
        return;
    }
    m_currentView = viewId;
    // Read before the flags are cleared below: they were raised during the view's previous frame
    // and are acted on in this one.
    const bool needFree = view->needFreeUnusedTexture || view->detailRefusedOverBudget;
    view->detailLoadEnabled = true;
    view->needFreeUnusedTexture = view->requestingLoadTextureImage = view->detailIncreased = false;
    view->detailRefusedOverBudget = false;
    view->usesTexture = useTexture;
    view->lastPreparationTick = platform::Tick();

    // After the counter wraps round, 0 is skipped, because freedAtDrawNumber and
    // lastDeleteDrawNumber use 0 for "none".
    if (++m_drawNumber == 0)
        m_drawNumber = 1;
    if (!m_environmentChecked)
        CheckGlTextureEnvironment();
    if (m_gpuBudget != s_iMaxGPUMemorySizeAllowed) {
        // A larger budget makes earlier freeing meaningless, so the view may add detail again. A
        // smaller one only changes the copy, and the next requests over it are refused.
        if (s_iMaxGPUMemorySizeAllowed > m_gpuBudget) {
            view->detailIncreaseAllowed = true;
            view->freedAtDrawNumber = 0;
        }
        m_gpuBudget = s_iMaxGPUMemorySizeAllowed;
    }
    // Moving the view brings other textures into sight, so a stop on growth from its former
    // position no longer applies.
    if (viewOperating)
        view->detailIncreaseAllowed = true;
    if (viewOperating != view->operating) {
        view->operating = viewOperating;
        if (!viewOperating)
            view->freedAtDrawNumber = 0;
    }
    if (printing != m_printing)
        ChangePrintingMode(printing);
    // Closed before the freeing and loading below, so that no work goes into lists about to
    // disappear.
    CloseScheduledLists();

    if (!m_readyForCompleteDraw) {
        if (needFree) {
            FreeUnusedTexture(viewId);
            if (viewOperating && !printing)
                NotifyDrawMethods([](OvvTextureDrawMethodInterface& m) { m.ReduceDetailTextureObject(); });
        }
        // Counting and freeing image buffers waits until the view is at rest, which keeps these
        // walks out of the frames drawn while the user moves it.
        if (!viewOperating) {
            ExecuteRegisterAllTextureImageBufferMemory();
            if (m_bufferUsage > GetMaxImageBufferMemorySizeAllowed())
                FreeUnusedImageBufferMemory();
            else if (m_history.size() > kHistoryCleanupCount)
                CleanupDetailTextureUsageHistory();
        }
    }
    // Three cases: with textures the loaders start or go on; without them, but with another view
    // that used them in the last minute, they are left alone; otherwise they stop and the loaded
    // images are freed.
    if (useTexture || !ExistsViewUsingTextureRecently(kLoaderIdleMs))
        RunLoaders(useTexture);

    if (useDetailTexture && !printing && view->detailIncreaseAllowed && IsExistEnoughFreeGPUMemory()) {
        bool increased = false;
        NotifyDrawMethods(
            [&increased](OvvTextureDrawMethodInterface& m) { increased |= m.IncreaceDetailTextureObject(); });
        if (increased)
            view->detailIncreased = true;
    }
    if (useTexture) {
        m_completeDraw = completeDraw;
        if (completeDraw)
            EnterCompleteDraw();
    } else if (!completeDraw) {
        m_completeDraw = false;
    }
    // Added last, so that during the freeing above the front was still the oldest of the view's
    // previous frames. After frames 10 to 14, frame 15 frees against 10. Numbers are shared by all
    // views, so those of one view may have gaps.
    view->recentDrawNumbers.push_back(m_drawNumber);
    if (view->recentDrawNumbers.size() > kRecentDrawNumbers)
        view->recentDrawNumbers.pop_front();
}

// The mode is switched before the notices go out, so that draw methods asking for budgets get
// those of the new mode.
void OvvTextureManager::ChangePrintingMode(bool printing) {
    m_printing = printing;
    NotifyDrawMethods([printing](OvvTextureDrawMethodInterface& m) { m.OnChangeTexturePrintingMode(printing); });
    if (printing)
        return;
    // Decided once for all lists, against the ordinary budget. Images loaded for printing are
    // either freed or, if there is room, lose their mark and are kept like others.
    const bool overBudget = m_bufferUsage > s_iMaxImageBufferMemorySizeAllowed;
    for (const auto& [id, list] : m_lists) {
        if (!list)
            continue;
        if (overBudget)
            list->FreeImageBufferMemoryLoadInPrintingMode();
        else
            list->RemoveAllTextureLoadedImageInPrintingModeFlag();
    }
}

void OvvTextureManager::CloseScheduledLists() {
    const std::lock_guard lock(m_scheduledClosesLock);
    for (auto it = m_scheduledCloses.begin(); it != m_scheduledCloses.end();) {
        // A copy, not a reference, since the entry is erased while id is still needed.
        const auto [id, mustBeOpen] = *it;
        OvvTextureList* list = GetTextureList(id);
        if (!list) {
            if (mustBeOpen)
                LogError("no open texture list has this id");
            it = m_scheduledCloses.erase(it);
            continue;
        }
        if (!list->FreeAllTextureImpl(false)) {
            ++it; // Tried again while the main context is current.
            continue;
        }
        m_lists.erase(id);
        it = m_scheduledCloses.erase(it);
    }
}

// Stopping comes before freeing, so that the loader does not bring in new images while the loaded
// ones are released.
void OvvTextureManager::RunLoaders(bool useTexture) {
    for (const auto& [id, list] : m_lists) {
        if (!list)
            continue;
        list->ClearOpenRequest();
        if (useTexture) {
            list->BeginOpenImageThread();
            continue;
        }
        list->QuitOpenImageThread();
        if (list->IsLoadedTextureImage())
            list->FreeAllTextureImpl(false);
    }
}

// From here on PrepareDrawing skips the freeing of textures and buffers, and detail uses are no
// longer recorded. Everything is loaded before the draw methods are told, so they find the
// textures ready.
void OvvTextureManager::EnterCompleteDraw() {
    m_readyForCompleteDraw = true;
    for (const auto& [id, list] : m_lists) {
        if (!list)
            continue;
        list->LoadAllSimpleTexture();
        list->LoadAllDetailTexture();
    }
    NotifyDrawMethods([](OvvTextureDrawMethodInterface& m) { m.OnEnteredTextrueCompleteDrawMode(); });
}

// A view counts by its latest frame only: once it is prepared without textures it no longer
// counts, however recent its last textured frame.
bool OvvTextureManager::ExistsViewUsingTextureRecently(std::uint32_t milliseconds) const {
    for (const TextureViewInfo& view : m_views) {
        if (view.usesTexture && platform::MillisecondsSince(view.lastPreparationTick) <= milliseconds)
            return true;
    }
    return false;
}

// Budgets

bool OvvTextureManager::IsExistEnoughFreeGPUMemory() const {
    return Below(m_gpuUsage, m_gpuBudget, kEnoughFreeGPUShare);
}

// A budget of 0 switches image buffers off altogether.
bool OvvTextureManager::IsAllowedUseImageBufferMemory() const {
    return !m_completeDraw && GetMaxImageBufferMemorySizeAllowed() != 0;
}

std::uint64_t OvvTextureManager::GetMaxImageBufferMemorySizeAllowed() const {
    return m_printing ? s_iMaxImageBufferMemorySizeAllowedForPrintingMode : s_iMaxImageBufferMemorySizeAllowed;
}

std::uint64_t OvvTextureManager::GetEmergencyImageBufferMemoryReleaseDecisionBound() const {
    return m_printing ? s_iEmergencyImageBufferMemoryReleaseDecisionBoundForPrintingMode
                      : s_iEmergencyImageBufferMemoryReleaseDecisionBound;
}

// Complete drawing takes everything. Printing never refuses, but over the budget it asks the
// caller to free the last texture first. In an ordinary frame, the first request over the budget
// closes the view to further requests until its next PrepareDrawing.
OvvTextureManager::JudgeEnableLoadDetailTextureResult
OvvTextureManager::JudgeEnableRequestLoadDetailTexture(int viewId, std::uint32_t lastDeleteDrawNumber) {
    if (m_completeDraw)
        return LOAD_DETAIL_ENABLED;
    if (m_printing)
        return m_gpuUsage > m_gpuBudget ? LOAD_DETAIL_ENABLED_AFTER_FREEING_LAST : LOAD_DETAIL_ENABLED;
    TextureViewInfo* view = FindView(viewId);
    if (!view || !view->detailLoadEnabled)
        return LOAD_DETAIL_REFUSED;
    if (m_gpuUsage > m_gpuBudget) {
        view->detailLoadEnabled = false;
        view->detailRefusedOverBudget = true;
        return LOAD_DETAIL_REFUSED;
    }
    const std::uint32_t freedAt = view->freedAtDrawNumber;
    // A texture deleted since the freeing began is wanted again, so more detail would only make
    // the same textures come and go. Growth stops, though this load is still granted. The signed
    // difference survives wrap-around: a deletion at 2 after freeing at 4294967295 gives 3, which
    // counts as later.
    if (freedAt != 0 && lastDeleteDrawNumber != 0 && static_cast<std::int32_t>(lastDeleteDrawNumber - freedAt) >= 0)
        view->detailIncreaseAllowed = false;
    return LOAD_DETAIL_ENABLED;
}

void OvvTextureManager::FreeUnusedTexture(int viewId) {
    TextureViewInfo* view = FindView(viewId);
    if (!view || view->recentDrawNumbers.empty())
        return;
    for (const auto& [id, list] : m_lists) {
        if (list)
            list->FreeUnusedDetailTexture(view->recentDrawNumbers.front());
    }
    // Only the first freeing is noted. Later ones keep its number until a raised budget or the end
    // of an operation sets it back to 0.
    if (view->freedAtDrawNumber == 0)
        view->freedAtDrawNumber = m_drawNumber;
}

void OvvTextureManager::IncreaseUsageImageBufferMemorySize(std::uint64_t bytes) {
    m_bufferUsage += bytes;
    if (!m_emergencySuppressed && m_bufferUsage > GetEmergencyImageBufferMemoryReleaseDecisionBound())
        FreeUnusedImageBufferMemory();
}

void OvvTextureManager::ExecuteRegisterAllTextureImageBufferMemory() {
    // Sizes registered during the walk must not each start an emergency release; PrepareDrawing
    // compares the total once afterwards. The former value is restored, not plain false, so a
    // nested call does not lift the suppression early.
    const bool suppressed = std::exchange(m_emergencySuppressed, true);
    const ScopeExit restore([this, suppressed] { m_emergencySuppressed = suppressed; });
    for (const auto& [id, list] : m_lists) {
        if (list)
            list->RegisterAllTextureImageBufferMemorySize();
    }
}

// The history of detail uses

void OvvTextureManager::RegisterDetailTextureUsageHistory(std::int64_t listID, std::uint64_t index) {
    if (!m_readyForCompleteDraw)
        m_history.push_back({listID, index, m_drawNumber});
}

OvvTextureList::TextureInfo* OvvTextureManager::FindUse(const UsageRecord& record) const {
    const OvvTextureList* list = GetTextureList(record.listID);
    if (!list)
        return nullptr;
    return list->FindEntry(record.index); // Logs an index that is no entry.
}

// Clears detail buffers, least recently used first, until usage is at 70 percent of the budget:
// 2.8 GiB for 4 GiB. Going below the budget itself keeps the next few images from starting another
// walk.
void OvvTextureManager::FreeUnusedImageBufferMemory() {
    const std::uint32_t start = platform::Tick();
    const auto target =
        static_cast<std::uint64_t>(static_cast<double>(GetMaxImageBufferMemorySizeAllowed()) * kBufferFreeTarget);
    for (std::size_t walked = 1; !m_history.empty(); ++walked) {
        if (walked % kHistoryClockCheck == 0 && platform::MillisecondsSince(start) >= kHistoryWalkLimitMs)
            return;
        if (m_bufferUsage <= target)
            return;
        const UsageRecord& oldest = m_history.front();
        // Records of closed lists are dropped unread, as are those of textures used again later,
        // which have a newer record further back.
        if (GetTextureList(oldest.listID)) {
            if (OvvTextureList::TextureInfo* entry = FindUse(oldest);
                entry && entry->GetLastUseDetailTextureDrawNumber() == oldest.drawNumber) {
                if (oldest.drawNumber == m_drawNumber)
                    return; // What is left was used in this frame.
                entry->ClearImageBuffer(TEXTURE_QUALITY_DETAIL);
            }
        }
        m_history.pop_front();
    }
}

// Drops outdated records but frees no buffers. After a timeout the next call starts again from the
// front.
void OvvTextureManager::CleanupDetailTextureUsageHistory() {
    const std::uint32_t start = platform::Tick();
    std::size_t walked = 0;
    for (auto it = m_history.begin(); it != m_history.end();) {
        if (++walked % kHistoryClockCheck == 0 && platform::MillisecondsSince(start) >= kHistoryWalkLimitMs)
            return;
        const OvvTextureList::TextureInfo* entry = FindUse(*it);
        if (entry && entry->GetLastUseDetailTextureDrawNumber() == it->drawNumber)
            ++it;
        else
            it = m_history.erase(it);
    }
}

// Finds out by trial whether textures with sides that are not powers of two work, and reads the
// largest texture size. It needs a current context, so it runs in the first prepared frame and not
// in the constructor.
void OvvTextureManager::CheckGlTextureEnvironment() {
    // Errors left by earlier drawing would otherwise be taken for the result of the test below.
    DrainGlErrors();
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Bounded, since a lost context may report its error for ever.
    for (int i = 0; i < kMaxGlErrorsLogged && glGetError() != GL_NO_ERROR; ++i)
        LogError("OpenGL failed to prepare a test texture");
    const std::uint8_t zeros[12] = {};
    // One pixel wide and three high, at 4 bytes a pixel, takes the 12 bytes of zeros; 3 is the
    // side that is not a power of two.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        m_nonPow2 = false;
        // GL_INVALID_VALUE is the expected answer where such sizes are not supported, so only
        // other errors are logged.
        if (error != GL_INVALID_VALUE)
            LogError("OpenGL failed to make a test texture");
    } else {
        m_nonPow2 = true;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glDeleteTextures(1, &texture);
    // Starts from the present value, so a query that fails leaves the limit unchanged.
    GLint maxSize = m_maxTextureSize;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    m_maxTextureSize = maxSize;
    m_environmentChecked = true;
}

} // namespace ovbase
