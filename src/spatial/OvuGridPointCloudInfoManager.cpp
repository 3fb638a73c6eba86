/*
 * Keeps the tiles of one point cloud pyramid: which cells have a tile in memory, where the tile
 * files lie and how wide a cell is on each level, level 0 being the finest. Tiles are created
 * unopened, then opened one per call by OpenGridPoc, which picks a waiting tile, reads its file
 * and hands the result to the tile. Tiles out of range are only marked at first and removed later,
 * when no drawing can be using them. The owner project makes and destroys the tile objects, so
 * each removal drops the map entry and then tells the owner. Drawing must be stopped before the
 * project-data lock is taken.
 */
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "platform/Number.h"
#include "platform/Text.h"
#include "wql/WqmPointCloud.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace ovbase {
namespace {

constexpr const wchar_t* kSettingsSection = L"GridPocInfo";
constexpr std::string_view kTilePrefix = "Grid_point_cloud";
// Lifts a quotient that rounding left just under a whole number, as in CellIndex.
constexpr double kCellBias = 1e-10;

template <class T>
T ReadSettingOnce(const wchar_t* key, T fallback) {
    // The fallback is put back after a failed read, since the reader gets the variable itself and
    // may have changed it.
    T value = fallback;
    if (!OrvaneBaseEnv::ReadUserConfig(kSettingsSection, key, value, nullptr, true))
        value = fallback;
    return value;
}

// The values here are the defaults that apply when the user's configuration has no such key.
struct GridSettings {
    double restrictTolerance = 500000.0;
    int keepRangeWideMaxLevel = 0;
    int prefetchRangeWideMaxLevel = 1;
};

// The static is filled on the first call and then kept for the life of the process, so a changed
// configuration has no effect until a restart. C++ guarantees that concurrent first calls
// initialize it once.
const GridSettings& Settings() {
    static const GridSettings settings = [] {
        GridSettings read;
        read.restrictTolerance = ReadSettingOnce(L"RestrictGridPocTolerance", read.restrictTolerance);
        read.keepRangeWideMaxLevel = ReadSettingOnce(L"GridPocKeepRangeWideMaxLevel", read.keepRangeWideMaxLevel);
        read.prefetchRangeWideMaxLevel =
            ReadSettingOnce(L"GridPocPreFetchRangeWideMaxLevel", read.prefetchRangeWideMaxLevel);
        return read;
    }();
    return settings;
}

/// Takes a signed decimal number and the "_" before it off the front of `text`.
bool ConsumeField(std::string_view& text, long& value) {
    // On failure the "_" may already be gone from `text`, so a caller has to give up rather than
    // try another reading.
    if (text.empty() || text.front() != '_')
        return false;
    text.remove_prefix(1);
    // Only a minus or a digit may start the number; "_+3" and "_ 3" are refused here before the
    // number reader sees them.
    if (text.empty() || (text.front() != '-' && (text.front() < '0' || text.front() > '9')))
        return false;
    const std::optional<long> number = platform::ConsumeNumber<long>(text);
    if (!number)
        return false;
    value = *number;
    return true;
}

/// A tile may go only while no background worker might be drawing it.
bool AllDrawWorkersSuspended() {
    // With no draw threads at all the loop does not run and the answer is true.
    for (int view = 0; view < OvvAsyncDrawPointCloud::GetThreadNum(); ++view) {
        if (!OvvAsyncDrawPointCloud::IsSuspended(view))
            return false;
    }
    return true;
}

} // namespace

OvuGridPointCloudInfoManager::OvuGridPointCloudInfoManager(OvmFiles* owner) : m_owner(owner) {}

// Repeats what OnPreDelete does. A second ClearAll finds empty maps and has no tile left to
// remove.
OvuGridPointCloudInfoManager::~OvuGridPointCloudInfoManager() {
    ClearAll();
}

void OvuGridPointCloudInfoManager::OnPreDelete() {
    ClearAll();
}

// Appends the widths to whatever the caller's vector holds. On false the vector has its former
// length again.
bool OvuGridPointCloudInfoManager::GetGridWidthFromGridPocIniFile(const std::string& folder,
                                                                  std::vector<double>& widths) {
    if (folder.empty())
        return false;
    const std::wstring file = OrvaneBaseEnv::ConvertStringAcpIntoUCS2(folder + "\\" + GetGridPocInfoIniFileName());
    // Only fails the reading, as a file that cannot be read fails it below.
    if (!OrvaneBaseEnv::IsFileExist(file.c_str()))
        return false;
    const std::size_t before = widths.size();
    // The first missing key ends the list, so levels have no gaps: with GridWidth0, GridWidth1 and
    // GridWidth3 in the file, two widths are read.
    for (int level = 0; level < GetGridPocLevelMaxNum(); ++level) {
        double width = 0.0;
        const std::wstring key = L"GridWidth" + std::to_wstring(level);
        if (!OrvaneBaseEnv::ReadConfig(kSettingsSection, key.c_str(), width, file.c_str()))
            break;
        // Every cell index and tile count is derived from these.
        if (!std::isfinite(width) || width <= 0) {
            // Takes back the levels already added in this call, so that no half pyramid is left
            // behind.
            widths.resize(before);
            return Fail();
        }
        widths.push_back(width);
    }
    if (widths.size() == before)
        return Fail();
    return true;
}

// Accepts "Grid_point_cloud_2_-3_14" followed by the extension: level 2, x -3, y 14. Case does not
// matter, and nothing may stand between y and the extension. ParseTileName relies on exactly this
// shape when it cuts the name up.
bool OvuGridPointCloudInfoManager::IsGridPointCloudFileName(const std::string& name, bool acceptLayerFile) {
    std::string_view text = name;
    if (text.size() < kTilePrefix.size() ||
        !platform::EqualsIgnoreCase(text.substr(0, kTilePrefix.size()), kTilePrefix))
        return false;
    text.remove_prefix(kTilePrefix.size());
    // The level is one digit.
    if (text.size() < 2 || text[0] != '_' || text[1] < '0' || text[1] > '9')
        return false;
    text.remove_prefix(2);
    long x = 0;
    long y = 0;
    // Something must be left for the extension, so a name that ends after y is refused.
    if (!ConsumeField(text, x) || !ConsumeField(text, y) || text.empty())
        return false;
    const std::string poc = platform::ToUtf8(OvuDataFolder::GetPocExtensionW());
    const std::string layer = platform::ToUtf8(OvuDataFolder::GetPocLayerExtensionW());
    // The extension may be configured with or without its dot, while the rest of the name still
    // has it.
    const auto withDot = [](const std::string& extension) {
        return extension.starts_with('.') ? extension : "." + extension;
    };
    return platform::EqualsIgnoreCase(text, withDot(poc)) ||
           (acceptLayerFile && platform::EqualsIgnoreCase(text, withDot(layer)));
}

double OvuGridPointCloudInfoManager::GetRestrictGridPocTolerance() {
    return Settings().restrictTolerance;
}

// With the default setting of 0, level 0 gets 5 and every coarser level gets 2.
int OvuGridPointCloudInfoManager::GetGridPocKeepRange(int level) {
    return level <= Settings().keepRangeWideMaxLevel ? 5 : 2;
}

int OvuGridPointCloudInfoManager::GetGridPocPrefetchRange(int level) {
    return level <= Settings().prefetchRangeWideMaxLevel ? 5 : 3;
}

// Rounds down, not towards zero, so cells left of the origin get their own index: with width 1000,
// -1 lies in cell -1 and 1 in cell 0. The bias puts 2999.99999999999 in cell 3, where its edge
// belongs.
int OvuGridPointCloudInfoManager::CellIndex(double coordinate, double width) {
    return static_cast<int>(std::floor(coordinate / width + kCellBias));
}

// A level that does not exist gives -1.0, which no real width can be, as only positive ones are
// read from the file.
double OvuGridPointCloudInfoManager::GetGridPocWidth(int level) const {
    if (level < 0 || level >= GetGridLevelNum())
        return -1.0;
    return m_widths[static_cast<std::size_t>(level)];
}

void OvuGridPointCloudInfoManager::SetGridPocFolder(const std::wstring& folder) {
    m_folder = folder;
    // Drops the cached full path; GetGridPocAbsolutePath builds it again from the new folder.
    m_absoluteFolder.clear();
}

// Built on first use and then kept until SetGridPocFolder clears it. Without an owner a relative
// folder has no base, so nothing is built and the cached text is returned as it is.
const std::wstring& OvuGridPointCloudInfoManager::GetGridPocAbsolutePath() const {
    if (m_owner && m_absoluteFolder.empty()) {
        if (OrvaneBaseEnv::IsFullPath(m_folder.c_str())) {
            m_absoluteFolder = m_folder;
        } else {
            const std::wstring session = m_owner->GetDataFolder().GetSessionFolderW();
            m_absoluteFolder = OrvaneBaseEnv::MakeFullPath(m_folder.c_str(), session.c_str());
        }
    }
    return m_absoluteFolder;
}

// A full path means the tiles lie where the path says; any other folder is taken relative to the
// owner's session folder.
bool OvuGridPointCloudInfoManager::IsExternalGirdPoc() const {
    return OrvaneBaseEnv::IsFullPath(m_folder.c_str());
}

// Writes the same form of name that IsGridPointCloudFileName accepts, so the two have to change
// together.
std::wstring OvuGridPointCloudInfoManager::CreateGridPocFileNameWithPath(int level, int x, int y) const {
    std::wstring extension = OvuDataFolder::GetPocExtensionW();
    if (!extension.starts_with(L'.'))
        extension.insert(0, 1, L'.');
    return GetGridPocAbsolutePath() + L"\\Grid_point_cloud_" + std::to_wstring(level) + L"_" + std::to_wstring(x) +
           L"_" + std::to_wstring(y) + extension;
}

// For cells the caller expects to exist: a missing cell is logged. FindUnmarked is the silent
// lookup for cells that may well be absent.
OvmPointCloud* OvuGridPointCloudInfoManager::GetGridPointCloud(int x, int y, int level, bool skipMarked) const {
    if (level < 0 || static_cast<std::size_t>(level) >= m_tiles.size()) {
        LogError();
        return nullptr;
    }
    const auto& tiles = m_tiles[static_cast<std::size_t>(level)];
    const auto found = tiles.find({x, y});
    if (found == tiles.end()) {
        LogError();
        return nullptr;
    }
    OvmPointCloud* tile = found->second;
    if (!tile || (skipMarked && tile->IsToBeRemoved()))
        return nullptr;
    return tile;
}

// Returns the cell's tile, making an unopened one if there is none. The caller opens it, or it
// waits for OpenGridPoc. The file's existence is not checked here.
OvmPointCloud* OvuGridPointCloudInfoManager::CreateGridPointCloud(int level, int x, int y, double width, int threadId) {
    if (level < 0 || level >= GetGridLevelNum() || !m_owner)
        return nullptr;
    // The maps are made for all levels on the first creation after the widths are set. Until then
    // m_tiles may be shorter, which is why lookups check against its size and not the number of
    // widths.
    if (m_tiles.size() != m_widths.size())
        m_tiles.resize(m_widths.size());
    auto& tiles = m_tiles[static_cast<std::size_t>(level)];
    // A cell never holds two tiles: a marked one is taken back into use.
    if (const auto found = tiles.find({x, y}); found != tiles.end() && found->second) {
        found->second->SetToBeRemoved(false);
        return found->second;
    }
    const std::wstring path = CreateGridPocFileNameWithPath(level, x, y);
    auto* tile = dynamic_cast<OvmPointCloudInternal*>(m_owner->CreateUnmanagedPointCloud(nullptr, threadId));
    if (!tile)
        return nullptr;
    tile->SetUpAsDelayByGrid(path, level, x, y);
    double elements[16];
    tile->GetMatrix().GetElements(elements);
    // Points are row vectors, so elements 12 and 13 hold the shift and 15 its divisor. The cell
    // offset is multiplied by that divisor to survive the division: x = -3, width 1000 and divisor
    // 2 add -6000, a shift of -3000.
    const double homogeneous = elements[15];
    elements[12] += x * width * homogeneous;
    elements[13] += y * width * homogeneous;
    tile->SetMatrix(OvbMatrix4(elements));
    tiles[{x, y}] = tile;
    return tile;
}

// With onlyWhenMarked set, a tile that was taken back into use since it was marked is left alone.
void OvuGridPointCloudInfoManager::RemoveGridPointCloud(OvmPointCloud* tile, bool onlyWhenMarked, int threadId) {
    if (!tile || (onlyWhenMarked && !tile->IsToBeRemoved()))
        return;
    const int level = tile->GetGridLevelIndex();
    if (level < 0 || static_cast<std::size_t>(level) >= m_tiles.size()) {
        LogError();
        return;
    }
    auto& tiles = m_tiles[static_cast<std::size_t>(level)];
    const auto found = tiles.find({tile->GetGridIndexX(), tile->GetGridIndexY()});
    // The cell may hold another tile by now; the entry is only erased if it is this very one.
    if (found == tiles.end() || found->second != tile) {
        LogError();
        return;
    }
    // Both entries go before the owner destroys the tile. An address left in m_keptForDepth could
    // later match a new tile and keep it from ever being opened.
    tiles.erase(found);
    m_keptForDepth.erase(tile);
    if (m_owner)
        m_owner->RemoveUnmanagedPointCloud(tile, threadId);
    OvmFilesManager::GetInstance().NotifyRemovedGridPointCloud(this);
}

// Erases in place and goes on from the iterator that erase returns. Calling RemoveGridPointCloud
// here would erase the entry under the loop's own iterator. Empty entries are dropped as well.
void OvuGridPointCloudInfoManager::RemoveGridPointCloudIfToBeRemoved() {
    for (auto& tiles : m_tiles) {
        for (auto it = tiles.begin(); it != tiles.end();) {
            OvmPointCloud* tile = it->second;
            if (tile && !tile->IsToBeRemoved()) {
                ++it;
                continue;
            }
            it = tiles.erase(it);
            m_keptForDepth.erase(tile);
            if (tile && m_owner)
                m_owner->RemoveUnmanagedPointCloud(tile, -1);
            OvmFilesManager::GetInstance().NotifyRemovedGridPointCloud(this);
        }
    }
}

// Marks the level's tiles that lie outside a square around every given cell, and removes none.
// With range 2 and the cell (0, 0), tile (2, -2) stays and (3, 0) is marked. An empty list marks
// them all.
void OvuGridPointCloudInfoManager::RemoveOutOfRangeGridInfo(int level, int range, const std::vector<Cell>& cells) {
    if (m_tiles.empty() || level < 0 || static_cast<std::size_t>(level) >= m_tiles.size()) {
        LogError();
        return;
    }
    for (auto& [cell, tile] : m_tiles[static_cast<std::size_t>(level)]) {
        const bool near = std::ranges::any_of(cells, [&](const Cell& eye) {
            // The difference is taken in long long, since two int indices far apart could overflow
            // an int.
            return std::abs(static_cast<long long>(eye.first) - cell.first) <= range &&
                   std::abs(static_cast<long long>(eye.second) - cell.second) <= range;
        });
        if (!near && tile)
            tile->SetToBeRemoved(true);
    }
}

// True means that a waiting tile was dealt with, even if its file turned out unreadable. False
// means that drawing held its lock, that no tile was waiting, or that the tile had changed.
bool OvuGridPointCloudInfoManager::OpenGridPoc(OvvDrawMethodManager* manager) {
    const OvmFiles::CriticalSectionForFiles lock;
    // Held through both steps, which take it again.
    const OvvDrawMethodManager::TryCriticalSectionForDrawPointCloud drawing(1);
    if (!drawing.IsAcquired())
        return false;
    const std::optional<TileToOpen> tile = FindTileToOpen(manager);
    return tile && AdoptOpenedTile(*tile, OvmPointCloudInternal::OpenPocFileApart(tile->path));
}

// Starts at the finest level and returns the first waiting tile as level, cell and path, not as a
// pointer, so that AdoptOpenedTile can look it up afresh.
std::optional<OvuGridPointCloudInfoManager::TileToOpen>
OvuGridPointCloudInfoManager::FindTileToOpen(OvvDrawMethodManager* manager) {
    const OvmFiles::CriticalSectionForFiles lock;
    // Draw workers change the tile maps under the drawing lock alone, so each step needs it; and since the
    // project-data lock is held, the model must not stop drawing for a removal (that would invert the lock order).
    const OvvDrawMethodManager::TryCriticalSectionForDrawPointCloud drawing(1);
    if (!drawing.IsAcquired())
        return std::nullopt;
    const OvvAsyncDrawPointCloud::StopDrawing::Skip skip;
    OvmPointCloud* lastMarked = nullptr;
    for (std::size_t level = 0; level < m_tiles.size(); ++level) {
        for (const auto& [cell, tile] : m_tiles[level]) {
            if (!tile)
                continue;
            if (tile->IsToBeRemoved()) {
                lastMarked = tile;
                continue;
            }
            if (IsWaitingToOpen(tile))
                return TileToOpen{static_cast<int>(level), cell, tile->GetPocFilePath()};
        }
    }
    // Reached only when no tile is waiting, and removes at most one marked tile per call. It has
    // to come after the loops, as removal erases from the map they walk over.
    if (lastMarked && manager && !manager->IsNowDrawing() && !manager->IsStopDrawing() && AllDrawWorkersSuspended())
        RemoveGridPointCloud(lastMarked, false, -1);
    return std::nullopt;
}

bool OvuGridPointCloudInfoManager::AdoptOpenedTile(const TileToOpen& wanted,
                                                   std::unique_ptr<wql::WqmPointCloud> opened) {
    const OvmFiles::CriticalSectionForFiles lock;
    const OvvDrawMethodManager::TryCriticalSectionForDrawPointCloud drawing(1);
    if (!drawing.IsAcquired())
        return false;
    const OvvAsyncDrawPointCloud::StopDrawing::Skip skip;
    // The maps may have changed while the file was read: the tile is found again by its place and file, never by an
    // address that a new tile may have taken.
    if (wanted.level < 0 || static_cast<std::size_t>(wanted.level) >= m_tiles.size())
        return false;
    const auto& tiles = m_tiles[static_cast<std::size_t>(wanted.level)];
    const auto found = tiles.find(wanted.cell);
    // A cell that is gone, or a tile of another kind, gives null here and ends the adoption below.
    auto* tile = found != tiles.end() ? dynamic_cast<OvmPointCloudInternal*>(found->second) : nullptr;
    if (!tile || !IsWaitingToOpen(tile) || tile->GetPocFilePath() != wanted.path)
        return false;
    tile->AdoptPocFile(wanted.path, std::move(opened));
    // A tile that failed to open must not stay waiting, or it would be picked again on every call.
    // It is either recorded in m_keptForDepth, which IsWaitingToOpen excludes, or removed.
    if (!tile->IsOpened()) {
        const std::wstring depthFile = tile->GetCorrespondingDpmFilePath();
        // Only picks whether the tile stays in memory for its depth map; dropping it removes nothing on disk.
        if (OrvaneBaseEnv::IsFileExist(depthFile.c_str())) {
            tile->ForceSetPointCloudType(OvmPointCloud::kPanoramicScan);
            m_keptForDepth.insert(tile);
        } else {
            RemoveGridPointCloud(tile, false, -1);
        }
    }
    return true;
}

// FindTileToOpen chooses by this test and AdoptOpenedTile repeats it, so both have to agree on
// what waiting means.
bool OvuGridPointCloudInfoManager::IsWaitingToOpen(const OvmPointCloud* tile) const {
    // A tile kept for its depth map alone is not tried again: it would come before all others in every step.
    return tile && !tile->IsOpened() && !tile->IsToBeRemoved() && !m_keptForDepth.contains(tile);
}

// True means the cell is to be left out. The map stores the opposite, whether the cell is valid,
// hence the negation at both returns. The verdict is remembered per level, x and y, as the walks
// ask for the same cells again and again.
bool OvuGridPointCloudInfoManager::IsRestrictGridPoc(int level, int x, int y, double minX, double minY, double width,
                                                     const std::vector<Polygon>& validArea) {
    const auto key = std::make_tuple(level, x, y);
    if (const auto found = m_validCells.find(key); found != m_validCells.end())
        return !found->second;
    // Large cells must lie wholly in the area; small ones need only touch it.
    const bool valid = width >= GetRestrictGridPocTolerance()
                           ? OvvDrawMethodManager::IsGridDataCompletelyIncludedInValidArea(minX, minY, width, validArea)
                           : OvvDrawMethodManager::IsGridDataInValidAreaForRestrictDraw(minX, minY, width, validArea);
    m_validCells.emplace(key, valid);
    return !valid;
}

// Copies the description of the pyramid and none of its tiles; the copy makes its own when they
// are needed. A null target puts the copy in the same project.
OvuGridPointCloudInfoManager* OvuGridPointCloudInfoManager::Duplicate(OvmFiles* target) const {
    OvmFiles* files = target ? target : m_owner;
    if (!files) {
        LogError();
        return nullptr;
    }
    const int index = files->CreateGridPocInfoManager();
    if (index < 0) {
        LogError();
        return nullptr;
    }
    OvuGridPointCloudInfoManager* copy = files->GetGridPocInfoManagerArray()[static_cast<std::size_t>(index)];
    // The folder is copied as it was given, not as the resolved path, so a relative one is
    // resolved again by the copy for its own owner.
    copy->SetGridPocFolder(m_folder);
    copy->m_widths = m_widths;
    copy->m_name = m_name;
    copy->m_show = m_show;
    copy->m_generatedRevision = m_generatedRevision;
    return copy;
}

void OvuGridPointCloudInfoManager::ClearAll() {
    // Drawing stops before the project-data lock is taken, never after.
    const OvvAsyncDrawPointCloud::StopDrawing stop;
    const OvmFiles::CriticalSectionForFiles lock;
    // Tiles go first, while the widths and the folder still describe them.
    RemoveAllGridPointCloud(-1);
    m_widths.clear();
    SetGridPocFolder({});
}

void OvuGridPointCloudInfoManager::RemoveAllGridPointCloud(int threadId) {
    for (auto& tiles : m_tiles) {
        // Takes entries from the front until the map is empty, so no iterator is held while the
        // owner and the files manager are called.
        while (!tiles.empty()) {
            OvmPointCloud* tile = tiles.begin()->second;
            tiles.erase(tiles.begin());
            if (tile && m_owner)
                m_owner->RemoveUnmanagedPointCloud(tile, threadId);
            OvmFilesManager::GetInstance().NotifyRemovedGridPointCloud(this);
        }
    }
    m_tiles.clear();
    m_keptForDepth.clear();
    // Sent even if there was no tile to remove, so listeners hear of every clearing.
    OvmFilesManager::GetInstance().NotifyRemovedGridPointCloud(this);
}

} // namespace ovbase
