#pragma once

#include "ovbase/draw/elements/OvvTextureList.h"
#include "ovbase/foundation/Export.h"
#include "platform/GlContext.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvvTextureDrawMethodInterface;

/// Owns the texture lists of one draw-method manager and keeps textures and detail image buffers within the
/// process-wide budgets: it numbers the frames, records which detail textures were used when, frees the least
/// recently used ones, runs the lists' loaders while views draw textures, and tells the draw methods that hold detail
/// textures to hold fewer or more. Everything runs on the drawing thread, one view at a time, but the closing of a
/// cleared project's lists, which comes from the thread that clears it.
class OVBASE_API OvvTextureManager {
public:
    /// Budgets in bytes, set by the host while no frame is drawn.
    static std::uint64_t s_iMaxGPUMemorySizeAllowed;
    static std::uint64_t s_iMaxImageBufferMemorySizeAllowed;
    static std::uint64_t s_iMaxImageBufferMemorySizeAllowedForPrintingMode;
    static std::uint64_t s_iEmergencyImageBufferMemoryReleaseDecisionBound;
    static std::uint64_t s_iEmergencyImageBufferMemoryReleaseDecisionBoundForPrintingMode;

    enum JudgeEnableLoadDetailTextureResult : int {
        LOAD_DETAIL_REFUSED = 0,
        LOAD_DETAIL_ENABLED = 1,
        LOAD_DETAIL_ENABLED_AFTER_FREEING_LAST = 2,
    };

    /// What the manager keeps of one view.
    class OVBASE_API TextureViewInfo {
    public:
        virtual ~TextureViewInfo() = default;

        std::deque<std::uint32_t> recentDrawNumbers; ///< Of the last five preparations, oldest first.
        bool operating = false;
        bool detailIncreaseAllowed = false;
        std::uint32_t freedAtDrawNumber = 0; ///< When unused textures were first freed since the last reset.
        bool usesTexture = false;
        std::uint32_t lastPreparationTick = 0;
        bool detailLoadEnabled = true;
        bool needFreeUnusedTexture = false;
        /// A detail load was refused over the GPU budget since the last preparation, which then frees what the view
        /// has not used.
        bool detailRefusedOverBudget = false;
        bool requestingLoadTextureImage = false;
        bool detailIncreased = false;
    };

    /// The emergency bound of the mode becomes 1.5 times the size.
    static void SetMaxImageBufferMemorySizeAllowed(std::uint64_t bytes);
    static void SetMaxImageBufferMemorySizeAllowedForPrintingMode(std::uint64_t bytes);
    static void SetMaxGPUMemorySizeAllowed(std::uint64_t bytes) { s_iMaxGPUMemorySizeAllowed = bytes; }
    static std::uint64_t GetMaxGPUMemorySizeAllowed() { return s_iMaxGPUMemorySizeAllowed; }

    static const std::wstring& GetSimpleTextureFolderName();
    static const std::wstring& GetDetailTextureFolderName();
    static const std::wstring& GetImageMappingFileStandardName();

    OvvTextureManager();
    OvvTextureManager(const OvvTextureManager&) = delete;
    OvvTextureManager& operator=(const OvvTextureManager&) = delete;
    /// Stops every loader and deletes every texture, current context or not.
    virtual ~OvvTextureManager();

    // Lists. An id is never given twice in the process, so that a project's id names one list in every manager:
    // each manager opens a list of its own under it, in its own context, and no manager takes another project's.

    std::int64_t CreateNewTextureList(const std::wstring& folderPath);
    /// The list's id even when the index cannot be read.
    std::int64_t OpenTextureImageMappingFile(const std::wstring& folderPath, const std::wstring& indexPath);
    /// This manager's list for the project's id, opened from the project's folder and index the first time this
    /// manager draws the project; a project without an id gets a new one. Null when the project has no textures.
    OvvTextureList* OpenTextureListOf(OvmFiles& project);
    /// Null for a negative, unknown or closed id.
    OvvTextureList* GetTextureList(std::int64_t listID) const;
    /// The list goes at a later preparation that has the main context current.
    void ScheduleCloseTextureList(std::int64_t listID);
    /// ScheduleCloseTextureList in every texture manager alive, for a project whose lists all go.
    static void ScheduleCloseTextureListEverywhere(std::int64_t listID);

    void RegisterTextureDrawMethod(OvvTextureDrawMethodInterface* method);
    void UnregisterTextureDrawMethod(OvvTextureDrawMethodInterface* method);

    // Views

    void RegisterNewViewID(int viewId);
    void ResetViewInfo();
    int GetCurrentViewID() const { return m_currentView; }
    const TextureViewInfo* GetViewInfo(int viewId) const;

    /// Once per view and frame, before its elements are drawn.
    void PrepareDrawing(int viewId, bool useTexture, bool useDetailTexture, bool viewOperating, bool printing,
                        bool completeDraw);
    bool IsNeedInvalidateView(int viewId) const;
    void SetNeedFreeUnusedTexture(int viewId, bool on);
    void FreeUnusedTexture(int viewId);
    void FreeUnusedImageBufferMemory();

    // State that the lists read

    /// GPU use below 90 % of the budget in force.
    bool IsExistEnoughFreeGPUMemory() const;
    bool IsAllowedUseImageBufferMemory() const;
    std::uint32_t GetTextureDrawNumber() const { return m_drawNumber; }
    bool IsTexturePrintingMode() const { return m_printing; }
    bool IsTextureCompleteDrawMode() const { return m_completeDraw; }
    bool IsReadyCompleteDraw() const { return m_readyForCompleteDraw; }
    bool IsSupportNonPow2Texture() const { return m_nonPow2; }
    int GetSupportMaxTextureSize() const { return m_maxTextureSize; }
    platform::GlContextHandle GetMainRC() const { return m_mainContext; }
    void SetMainRC(platform::GlContextHandle context) { m_mainContext = context; }
    std::uint64_t GetCurrentUsageGPUMemorySize() const { return m_gpuUsage; }
    std::uint64_t GetCurrentUsageImageBufferMemorySize() const { return m_bufferUsage; }
    std::uint64_t GetGPUMemoryBudgetInForce() const { return m_gpuBudget; }
    std::size_t GetDetailTextureUsageHistoryCount() const { return m_history.size(); }

private:
    friend class OvvTextureList;

    struct UsageRecord {
        std::int64_t listID;
        std::uint64_t index;
        std::uint32_t drawNumber;
    };

    TextureViewInfo* FindView(int viewId);
    const TextureViewInfo* FindView(int viewId) const;
    void SetRequestingLoadTextureImage(int viewId, bool on);
    JudgeEnableLoadDetailTextureResult JudgeEnableRequestLoadDetailTexture(int viewId,
                                                                           std::uint32_t lastDeleteDrawNumber);
    std::uint64_t GetMaxImageBufferMemorySizeAllowed() const;
    std::uint64_t GetEmergencyImageBufferMemoryReleaseDecisionBound() const;

    void IncreaseUsageGPUMemorySize(std::uint64_t bytes) { m_gpuUsage += bytes; }
    void DecreaseUsageGPUMemorySize(std::uint64_t bytes) { m_gpuUsage -= std::min(bytes, m_gpuUsage); }
    void IncreaseUsageImageBufferMemorySize(std::uint64_t bytes);
    void DecreaseUsageImageBufferMemorySize(std::uint64_t bytes) { m_bufferUsage -= std::min(bytes, m_bufferUsage); }
    void RegisterDetailTextureUsageHistory(std::int64_t listID, std::uint64_t index);
    void ExecuteRegisterAllTextureImageBufferMemory();
    void CleanupDetailTextureUsageHistory();
    void CheckGlTextureEnvironment();
    bool ExistsViewUsingTextureRecently(std::uint32_t milliseconds) const;

    void CloseScheduledLists();
    void ChangePrintingMode(bool printing);
    void RunLoaders(bool useTexture);
    void EnterCompleteDraw();
    /// The history entry's texture, or null; an index out of range is logged.
    OvvTextureList::TextureInfo* FindUse(const UsageRecord& record) const;
    template <class Notice>
    void NotifyDrawMethods(Notice notice);

    std::int64_t OpenTextureList(std::int64_t listID, const std::wstring& folderPath, const std::wstring& indexPath);

    /// By id; a closed list's id is not given again.
    std::map<std::int64_t, std::unique_ptr<OvvTextureList>> m_lists;
    /// Filled on the thread that clears a project, emptied on the frames' thread.
    mutable std::mutex m_scheduledClosesLock;
    /// By id: whether the list must be open here (a close for every manager finds it only where it was drawn).
    std::map<std::int64_t, bool> m_scheduledCloses;
    platform::GlContextHandle m_mainContext = nullptr;
    std::uint64_t m_gpuBudget = 0;
    std::uint64_t m_gpuUsage = 0;
    std::uint64_t m_bufferUsage = 0;
    std::list<UsageRecord> m_history;
    std::uint32_t m_drawNumber = 0;
    bool m_printing = false;
    bool m_completeDraw = false;
    bool m_readyForCompleteDraw = false; ///< Never cleared.
    int m_currentView = -1;
    std::vector<TextureViewInfo> m_views;
    std::set<OvvTextureDrawMethodInterface*> m_drawMethods;
    bool m_emergencySuppressed = false;
    bool m_environmentChecked = false;
    bool m_nonPow2 = true;
    int m_maxTextureSize = 2048;
};

} // namespace ovbase
