/*
 * Opens and closes a cloud file and answers questions about the cloud as a whole. What belongs to
 * the file sits in one OpenCloud, which ReOpenOutOfCoreFile fills and Adopt takes over, caching
 * pointers to its columns. With no file open, the getters fall back to an empty, zero, null, false
 * or default answer. Settings for the whole process are atomics, while the status of the last
 * reopening is kept per thread.
 */
#include "wql/WqmPointCloud.h"

#include "OpenCloud.h"
#include "wql/WqmGpOutOfCoreManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace wql {
namespace {

std::atomic<int> g_serializeTypeDefault = 0;
std::atomic<bool> g_outOfCoreEnabled = false;
std::atomic<int> g_activeNodeLimit = 0;
thread_local int g_lastReOpenStatus = WqmPointCloud::kReOpenSucceeded;

// Leaves the path as it is when this thread has no kept base or the path starts with a slash.
// Otherwise a base of /data turns a/b into /data/a/b.
std::string InKeptBase(const std::string& path) {
    const platform::SystemPath base = WqmGpOutOfCoreManager::GetOutOfCoreFileKeepedBase();
    const platform::SystemPath given = path;
    return base.empty() || given.string().starts_with('/') ? path : (base / given).string();
}

} // namespace

WqmPointCloud::TmpChangeMaxActiveOutOfCoreElement::TmpChangeMaxActiveOutOfCoreElement(const WqmPointCloud* cloud,
                                                                                      int nodeNum)
    : m_cloud(cloud) {
    // The exchange reads the old limit and sets the new one in one step, so the destructor puts
    // back exactly what was replaced. Objects that overlap on one cloud must end in reverse order,
    // or the wrong limit remains.
    if (m_cloud)
        m_previous = m_cloud->m_activeNodeLimit.exchange(std::max(nodeNum, 0));
}

WqmPointCloud::TmpChangeMaxActiveOutOfCoreElement::~TmpChangeMaxActiveOutOfCoreElement() {
    if (m_cloud)
        m_cloud->m_activeNodeLimit = m_previous;
}

void WqmPointCloud::SetSerializeTypeDefault(int type) {
    g_serializeTypeDefault = type;
}

int WqmPointCloud::GetSerializeTypeDefault() {
    return g_serializeTypeDefault;
}

void WqmPointCloud::SetEnableOutOfCore(bool enable) {
    g_outOfCoreEnabled = enable;
}

bool WqmPointCloud::IsEnableOutOfCore() {
    return g_outOfCoreEnabled;
}

void WqmPointCloud::SetMaxActiveOutOfCoreElement(int nodeNum) {
    g_activeNodeLimit = nodeNum;
}

int WqmPointCloud::GetMaxActiveOutOfCoreElement() {
    return g_activeNodeLimit;
}

bool WqmPointCloud::ReOpenOutOfCoreFile(const std::string& path, bool readOnly, bool inKeptBase) {
    // The old file is let go before the new one is tried, so a failed call leaves the cloud empty
    // and not on its former file.
    Finalize();
    auto open = std::make_shared<detail::OpenCloud>();
    open->readOnly = readOnly;
    try {
        // Opening works on a separate object that is adopted only on success, so the cloud never
        // shows a half-read file. Running out of memory is reported as unreadable, not thrown.
        g_lastReOpenStatus = open->Open(inKeptBase ? InKeptBase(path) : path);
    } catch (const std::bad_alloc&) {
        g_lastReOpenStatus = kReOpenUnreadable;
    }
    if (g_lastReOpenStatus != kReOpenSucceeded) {
        WqmGpOutOfCoreManager::SetFailedFlag();
        return false;
    }
    Adopt(std::move(open));
    return true;
}

int WqmPointCloud::GetLastReOpenStatus() {
    return g_lastReOpenStatus;
}

void WqmPointCloud::ResetLastReOpenStatus() {
    g_lastReOpenStatus = kReOpenSucceeded;
}

void WqmPointCloud::Finalize() {
    Adopt(nullptr);
}

// Unlike Finalize, this also drops the cloud's own node limit, so the process-wide one applies
// again.
void WqmPointCloud::Initialize() {
    Finalize();
    m_activeNodeLimit = kProcessWideLimit;
}

// The cached pointers lead into the OpenCloud, so they must change together with it. Passing null
// clears them all and sets the point count to 0, on which the index checks elsewhere rely.
void WqmPointCloud::Adopt(std::shared_ptr<detail::OpenCloud> open) {
    m_open = std::move(open);
    m_pointNum = m_open ? m_open->header.pointNum : 0;
    m_positions = m_open ? m_open->ColumnOf<float>(detail::kPositions) : nullptr;
    m_normals = m_open ? m_open->ColumnOf<float>(detail::kNormals) : nullptr;
    m_colors = m_open ? m_open->ColumnOf<std::uint8_t>(detail::kColors) : nullptr;
    m_intensities = m_open ? m_open->ColumnOf<std::uint16_t>(detail::kIntensities) : nullptr;
    m_layers = m_open && m_open->header.schema.useLayer ? m_open->layers.Data() : nullptr;
}

std::string WqmPointCloud::GetOutOfCoreFilePath() const {
    return m_open ? m_open->path : std::string();
}

std::uint64_t WqmPointCloud::GetOutOfCoreFileVersion() const {
    return m_open ? m_open->header.version : 0;
}

int WqmPointCloud::GetSerializeType() const {
    return m_open ? kSerializeTypeOutOfCore : GetSerializeTypeDefault();
}

std::string WqmPointCloud::GetOrgFileName() const {
    return m_open ? m_open->orgFileName : std::string();
}

void WqmPointCloud::SetOrgFileName(const std::string& path) {
    if (m_open)
        m_open->orgFileName = path;
}

bool WqmPointCloud::PrepareForSerializeStore() {
    // The name is stored only after the layers were stored. Having no open file counts as a
    // failure too and raises the flag.
    if (m_open && m_open->layers.Store(m_open->header) && m_open->StoreOrgFileName())
        return true;
    WqmGpOutOfCoreManager::SetFailedFlag();
    return false;
}

void WqmPointCloud::SetUseMemoryMappedFile(bool use) const {
    // Read-ahead is the opposite of `use`. The exchange returns the old setting, which equals
    // `use` just when the setting changes: for `use` = true it stores false, and an old true means
    // that the mapping must be told.
    if (m_open && m_open->readAhead.exchange(!use) == use)
        m_open->mapping.SetReadAhead(!use);
}

void WqmPointCloud::ChangeMaxActiveOutOfCoreElement(int nodeNum, bool releaseNow) const {
    m_activeNodeLimit = std::max(nodeNum, 0);
    // Takes the limit in force, not `nodeNum`: it is 0 while out-of-core use is disabled, and then
    // nothing is released.
    if (const int limit = ActiveNodeLimit(); releaseNow && m_open && limit > 0)
        m_open->ReleaseIfOver(limit);
}

int WqmPointCloud::GetActiveOutOfCoreElementNum() const {
    return m_open ? m_open->activeNodeNum.load() : 0;
}

// Disabling out-of-core use overrides both limits. Otherwise the cloud's own limit wins, unless it
// holds the marker that refers to the process-wide one.
int WqmPointCloud::ActiveNodeLimit() const {
    if (!IsEnableOutOfCore())
        return 0;
    const int own = m_activeNodeLimit;
    return own == kProcessWideLimit ? GetMaxActiveOutOfCoreElement() : own;
}

bool WqmPointCloud::GetMMBox(float box[2][3]) const {
    if (!m_open)
        return false;
    std::memcpy(box, m_open->header.box, sizeof(m_open->header.box));
    return true;
}

float WqmPointCloud::GetDensityRadius() const {
    return m_open ? m_open->header.densityRadius : 0;
}

// `bytes` is replaced by a copy when the name is found and stays untouched otherwise.
bool WqmPointCloud::GetExtraInfo(const std::string& name, std::vector<std::uint8_t>& bytes) const {
    if (!m_open)
        return false;
    const auto found = m_open->attributes.find(name);
    if (found == m_open->attributes.end())
        return false;
    const auto* first = reinterpret_cast<const std::uint8_t*>(found->second.data());
    bytes.assign(first, first + found->second.size());
    return true;
}

bool WqmPointCloud::GetDataKey(const std::string& name, std::uint32_t& key) const {
    if (!m_open)
        return false;
    const auto found = std::ranges::find(m_open->dataNames, name);
    if (found == m_open->dataNames.end())
        return false;
    // The key is the position of the name, which GetData uses as its index into the data columns.
    // Of equal names the first one counts.
    key = static_cast<std::uint32_t>(found - m_open->dataNames.begin());
    return true;
}

const std::int32_t* WqmPointCloud::GetData(std::uint64_t index, std::uint32_t key) const {
    // Without a file m_pointNum is 0, so the first test fails before m_open is dereferenced.
    return index < m_pointNum && key < m_open->dataColumns.size() ? m_open->dataColumns[key] + index : nullptr;
}

bool WqmPointCloud::SetLayer(std::uint64_t index, std::uint8_t layer) {
    if (!m_layers || index >= m_pointNum)
        return false;
    m_open->layers.Set(index, layer);
    // Fetched again so that the cached pointer stays right even if Set has moved the bytes.
    m_layers = m_open->layers.Data();
    return true;
}

bool WqmPointCloud::IsValidLayerPointNum() const {
    return m_open && m_open->layers.AreCountsValid();
}

void WqmPointCloud::UpdateLayerPointNum() {
    if (m_open)
        m_open->layers.UpdateCounts();
}

const std::int64_t* WqmPointCloud::GetLayerPointNumPtr() const {
    return m_layers ? m_open->layers.GetCounts().data() : nullptr;
}

} // namespace wql
