/*
 * Keeps what one manager needs to draw one point cloud: buffers, shader objects, a load factor and
 * marks of drawn nodes per view. The cloud's user data is its first element, which owns the
 * elements of further managers; Of finds or makes the one for a manager, while Find only looks. A
 * registry behind one lock lists the living elements and holds names that could not be deleted
 * until DeleteOrphanedBuffers meets a fitting context. Elements hold a plain pointer to their
 * manager, so ForgetDrawMethodManager must run before the manager is gone.
 */
#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"

#include "draw/ManagerState.h"
#include "draw/pointcloud/PointPrograms.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmPointCloudInternal.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace ovbase {
namespace {

using Element = OvvPointCloudDrawMethod::CPointCloudDispElem;

/// Every element alive, so that the end of a manager reaches the elements bound to it. Its lock also makes the
/// first use of a cloud by two views' threads make one element.
struct LiveElements {
    // Recursive because Of holds it while it calls Find, DeleteOrphanedBuffers and the
    // constructor, which lock it again.
    std::recursive_mutex lock;
    std::unordered_set<Element*> elements;
    /// Buffers and textures of elements that ended while no context of their own was current: their own manager
    /// deletes them at its next draw of a cloud, or forgets them when it ends with its contexts.
    struct Orphans {
        // Serves as a key to compare with. ForgetDrawMethodManager drops the entries of an ending
        // manager, so a later one at the same address does not inherit them.
        const OvvDrawMethodManager* manager;
        platform::GlContextHandle context;
        std::vector<GLuint> names;
        std::vector<GLuint> textures;
    };
    std::vector<Orphans> orphans;
};

LiveElements& Live() {
    static auto* live = new LiveElements; // never destroyed: elements may end after the library's statics
    return *live;
}

} // namespace

OvvPointCloudDrawMethod::CPointCloudDispElem::CPointCloudDispElem(OvmPointCloud* cloud, OvvDrawMethodManager* manager)
    : m_shaderInfo(manager), m_cloud(cloud), m_manager(manager) {
    const std::lock_guard lock(Live().lock);
    Live().elements.insert(this);
}

OvvPointCloudDrawMethod::CPointCloudDispElem::~CPointCloudDispElem() {
    std::vector<std::unique_ptr<Element>> others;
    {
        const std::lock_guard lock(Live().lock);
        // From here on ForgetDrawMethodManager no longer reaches this element.
        Live().elements.erase(this);
        // The list is taken under the lock but ended after it, so that the GL calls and waits of
        // those destructors do not hold up other threads that need the registry.
        others = std::move(m_otherManagers);
    }
    others.clear();
    if (!OwnsCurrentContext()) {
        // The names are of the manager's contexts: deleted here they would delete the current context's objects of
        // the same numbers. An element without a manager has forgotten its names already.
        if (!m_manager)
            return;
        // Names made before any buffer of a node are of the context of the manager's frames.
        const platform::GlContextHandle context =
            m_bufferContext ? m_bufferContext : ManagerState::Of(*m_manager).lastContext.load();
        LiveElements::Orphans orphans{m_manager, context, {}, {}};
        // Zero is OpenGL's name for no object, so unused slots are not queued.
        const auto named = [](GLuint n) { return n != 0; };
        for (const PointCloudBufferObject& buffers : m_buffers)
            std::ranges::copy_if(buffers.bufferNames, std::back_inserter(orphans.names), named);
        const PointCloudShaderAdditionalInfo& shader = m_shaderInfo.GetAdditionalInfo();
        std::ranges::copy_if(shader.m_auiBufferName, std::back_inserter(orphans.names), named);
        std::ranges::copy_if(shader.m_auiTextureName, std::back_inserter(orphans.textures), named);
        // The names were copied out above, before this reset. The flag is true only where
        // OwnsCurrentContext held, so here it is false.
        m_shaderInfo.Reset(nullptr, false);
        const std::lock_guard lock(Live().lock);
        if (!orphans.names.empty() || !orphans.textures.empty())
            Live().orphans.push_back(std::move(orphans));
        return;
    }
    ClearOwnBufferObject();
    m_shaderInfo.Reset(nullptr, true);
}

// Deletes the waiting names of one manager if the current context is the one they were made in or
// is related to the manager. Entries that do not fit stay for a later call, because the predicate
// returns false for them. A list of names may be empty, since a count of 0 deletes nothing.
void OvvPointCloudDrawMethod::CPointCloudDispElem::DeleteOrphanedBuffers(const OvvDrawMethodManager* manager) {
    const platform::GlContextHandle current = platform::CurrentGlContext();
    const std::lock_guard lock(Live().lock);
    std::erase_if(Live().orphans, [&](LiveElements::Orphans& orphans) {
        if (orphans.manager != manager)
            return false;
        if (!current || (current != orphans.context && !OvvAsyncDrawPointCloud::IsRelatedRC(current, manager)))
            return false;
        glDeleteBuffers(static_cast<GLsizei>(orphans.names.size()), orphans.names.data());
        glDeleteTextures(static_cast<GLsizei>(orphans.textures.size()), orphans.textures.data());
        return true;
    });
}

// Tries in turn the element already bound to the manager, then one left without a manager, then a
// new one. If a cloud's first element served manager A and A has ended, a new manager C takes over
// that element even while B uses the second, and the list does not grow.
Element* OvvPointCloudDrawMethod::CPointCloudDispElem::Of(OvmPointCloudInternal& cloud, OvvDrawMethodManager* manager) {
    const std::lock_guard lock(Live().lock);
    if (!Live().orphans.empty())
        DeleteOrphanedBuffers(manager);
    auto* first = dynamic_cast<Element*>(cloud.GetUserData());
    if (!first) {
        auto* element = new Element(&cloud, manager);
        cloud.AttachUserData(element);
        return element;
    }
    if (Element* bound = Find(cloud, manager))
        return bound;
    // One whose manager ended holds no objects any more and no views' marks: it may serve another manager.
    Element* free = first->m_manager ? nullptr : first;
    // The first element found without a manager is kept; the walk does not replace it.
    for (const std::unique_ptr<Element>& other : first->m_otherManagers) {
        if (!free && !other->m_manager)
            free = other.get();
    }
    if (free) {
        // The element and its shader info must name the same manager. Unbind emptied both earlier,
        // so there is nothing to delete and the flag is false.
        free->m_manager = manager;
        free->m_shaderInfo.Reset(manager, false);
        return free;
    }
    // The element lives on the heap, so the pointer returned stays good when the vector grows.
    return first->m_otherManagers.emplace_back(std::make_unique<Element>(&cloud, manager)).get();
}

Element* OvvPointCloudDrawMethod::CPointCloudDispElem::Find(const OvmPointCloud& cloud,
                                                            const OvvDrawMethodManager* manager) {
    const auto* internal = dynamic_cast<const OvmPointCloudInternal*>(&cloud);
    // Elements that wait for reuse have a null manager, so a search for null would wrongly match
    // one of them.
    if (!internal || !manager)
        return nullptr;
    const std::lock_guard lock(Live().lock);
    auto* first = dynamic_cast<Element*>(internal->GetUserData());
    if (!first)
        return nullptr;
    if (first->m_manager == manager)
        return first;
    for (const std::unique_ptr<Element>& other : first->m_otherManagers) {
        if (other->m_manager == manager)
            return other.get();
    }
    return nullptr;
}

// Cuts the ties between an ending manager and its elements, which live on with their clouds and
// can be bound again by Of. Unbind does not change the set, so the walk over it stays valid.
void OvvPointCloudDrawMethod::CPointCloudDispElem::ForgetDrawMethodManager(const OvvDrawMethodManager* manager) {
    if (!manager)
        return;
    const std::lock_guard lock(Live().lock);
    for (Element* element : Live().elements) {
        if (element->m_manager == manager)
            element->Unbind();
    }
    // Deletes what the current context permits, before the remaining entries are dropped without a
    // GL call.
    DeleteOrphanedBuffers(manager);
    // What is left was made in contexts that end with the manager.
    std::erase_if(Live().orphans, [&](const LiveElements::Orphans& orphans) { return orphans.manager == manager; });
}

void OvvPointCloudDrawMethod::CPointCloudDispElem::Unbind() {
    // Asked first, because the answer depends on m_bufferContext and m_manager, which are both
    // reset below.
    const bool owned = OwnsCurrentContext();
    if (owned)
        ClearOwnBufferObject();
    m_buffers.clear(); // names of a context that ends with the manager: another context may reuse the numbers
    m_shaderInfo.Reset(nullptr, owned);
    m_bufferContext = nullptr;
    m_setting = PointCloudDrawSetting();
    m_layerBufferSegmentType = -1;
    {
        // Taken here while ForgetDrawMethodManager holds the registry's lock. The methods that
        // hold m_marksLock do not take the registry's lock, and that order must be kept or two
        // threads could block each other.
        const std::lock_guard lock(m_marksLock);
        m_drawnNodeMarks.clear(); // the manager's views end with it
    }
    // A null manager marks the element as free for Of, so it is set after everything else has been
    // emptied.
    m_manager = nullptr;
}

// Tells whether GL names of this element may be used or deleted now. Names are plain numbers that
// mean other objects in an unrelated context, so the methods that free buffers ask this first.
bool OvvPointCloudDrawMethod::CPointCloudDispElem::OwnsCurrentContext() const {
    const platform::GlContextHandle current = platform::CurrentGlContext();
    return current && (current == m_bufferContext || OvvAsyncDrawPointCloud::IsRelatedRC(current, m_manager));
}

// Each element checks the context for itself, so those of managers unrelated to the current
// context keep their buffers.
void OvvPointCloudDrawMethod::CPointCloudDispElem::ClearBufferObject() {
    ClearOwnBufferObject();
    const std::lock_guard lock(Live().lock);
    for (const std::unique_ptr<Element>& other : m_otherManagers)
        other->ClearOwnBufferObject();
}

void OvvPointCloudDrawMethod::CPointCloudDispElem::ClearOwnBufferObject() {
    if (!OwnsCurrentContext())
        return;
    bool any = false;
    for (PointCloudBufferObject& buffers : m_buffers) {
        for (GLuint& name : buffers.bufferNames) {
            if (name == 0)
                continue;
            glBindBuffer(GL_ARRAY_BUFFER, name);
            // The storage is emptied before the name is deleted, and the glFinish below waits
            // until OpenGL has carried this out. With no name found, that wait is left out.
            glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
            glDeleteBuffers(1, &name);
            name = 0;
            any = true;
        }
        buffers.filled = false;
    }
    if (any) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glFinish();
    }
    // The entries themselves go, so a reference to one must not be held across this call.
    m_buffers.clear();
}

// Frees the storage of buffers last filled before `drawNumber` but keeps their names and entries,
// unlike ClearOwnBufferObject.
void OvvPointCloudDrawMethod::CPointCloudDispElem::ClearBufferObjectUnder(unsigned drawNumber) {
    if (!OwnsCurrentContext())
        return;
    // Across the wrap, an upload at 4294967295 against draw number 3 differs by -4 and is emptied;
    // an upload at 5 against 4294967295 differs by 6 and is kept.
    for (PointCloudBufferObject& buffers : m_buffers) {
        // Draw numbers compare through their signed difference, so that they may wrap.
        if (buffers.capacity == 0 || static_cast<std::int32_t>(buffers.uploadDrawNumber - drawNumber) >= 0)
            continue;
        for (const GLuint name : buffers.bufferNames) {
            glBindBuffer(GL_ARRAY_BUFFER, name);
            glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glFinish();
        buffers.filled = false;
        // A capacity of 0 marks the entry as emptied, and the next call passes over it.
        buffers.capacity = 0;
        buffers.attributePoints = 0;
    }
}

// Switches the marking of drawn nodes for one view and makes room for it. The other mark methods
// do nothing for a view without room, so this has to come first, then ResizeDrawnNodeMarks, then
// the marking.
void OvvPointCloudDrawMethod::CPointCloudDispElem::SetCheckDrawnNode(int viewId, bool check) {
    constexpr std::size_t kViewsAtLeast = 10;
    // The marks are grown up to the view; no manager gives ids beyond its limit.
    if (viewId < 0 || viewId >= OvvDrawMethodManager::MAX_VIEW_NUM) {
        LogError("the display element takes no such view");
        return;
    }
    const std::lock_guard lock(m_marksLock);
    // View 3 asks for 10 entries and view 12 for 13.
    const auto needed = std::max<std::size_t>(kViewsAtLeast, static_cast<std::size_t>(viewId) + 1);
    // A view without an entry already counts as unchecked, so switching it off needs no room.
    if (!check && m_drawnNodeMarks.size() < needed)
        return;
    if (m_drawnNodeMarks.size() < needed)
        m_drawnNodeMarks.resize(needed);
    m_drawnNodeMarks[static_cast<std::size_t>(viewId)].check = check;
}

bool OvvPointCloudDrawMethod::CPointCloudDispElem::IsCheckDrawnNode(int viewId) const {
    const std::lock_guard lock(m_marksLock);
    return viewId >= 0 && static_cast<std::size_t>(viewId) < m_drawnNodeMarks.size() &&
           m_drawnNodeMarks[static_cast<std::size_t>(viewId)].check;
}

// Marks of nodes that remain are kept and new nodes start at 0; ClearDrawnNodeMarks zeroes them
// without changing their number.
void OvvPointCloudDrawMethod::CPointCloudDispElem::ResizeDrawnNodeMarks(int viewId, std::size_t nodeNum) {
    const std::lock_guard lock(m_marksLock);
    if (viewId >= 0 && static_cast<std::size_t>(viewId) < m_drawnNodeMarks.size())
        m_drawnNodeMarks[static_cast<std::size_t>(viewId)].nodes.resize(nodeNum, 0);
}

void OvvPointCloudDrawMethod::CPointCloudDispElem::ClearDrawnNodeMarks(int viewId) {
    const std::lock_guard lock(m_marksLock);
    if (viewId >= 0 && static_cast<std::size_t>(viewId) < m_drawnNodeMarks.size())
        std::ranges::fill(m_drawnNodeMarks[static_cast<std::size_t>(viewId)].nodes, 0);
}

// A node has one integer that gathers the marks of its levels, so one level can be asked for apart
// from the others. An unknown view or node counts as not drawn.
bool OvvPointCloudDrawMethod::CPointCloudDispElem::IsDrawnNode(int viewId, std::int32_t node, int level) const {
    const std::lock_guard lock(m_marksLock);
    if (viewId < 0 || static_cast<std::size_t>(viewId) >= m_drawnNodeMarks.size())
        return false;
    const std::vector<std::int32_t>& marks = m_drawnNodeMarks[static_cast<std::size_t>(viewId)].nodes;
    return node >= 0 && node < std::ssize(marks) && (marks[static_cast<std::size_t>(node)] & LevelMark(level)) != 0;
}

// A node outside the range set by ResizeDrawnNodeMarks is ignored: with 100 nodes, 99 is the last
// that can be marked.
void OvvPointCloudDrawMethod::CPointCloudDispElem::MarkDrawnNode(int viewId, std::int32_t node, int level) {
    const std::lock_guard lock(m_marksLock);
    if (viewId < 0 || static_cast<std::size_t>(viewId) >= m_drawnNodeMarks.size())
        return;
    std::vector<std::int32_t>& marks = m_drawnNodeMarks[static_cast<std::size_t>(viewId)].nodes;
    if (node >= 0 && node < std::ssize(marks))
        marks[static_cast<std::size_t>(node)] |= LevelMark(level);
}

// Points from a buffer count in both sums: 1000 from a buffer and 500 otherwise add 1500 to the
// total and 1000 to the buffer's share.
void OvvPointCloudDrawMethod::CPointCloudDispElem::AddDrawnPointNum(std::uint64_t points, bool fromBuffer) {
    m_drawnPoints += points;
    if (fromBuffer)
        m_drawnPointsByBuffer += points;
}

// Steers the factor by the time of the last draw: quick draws lower it, slow ones raise it. A
// factor of 8 becomes 32 after 90 ms and about 7.27 after 12 ms; a factor of 2 after 3 ms would be
// 0.5 and is held at 1.
float OvvPointCloudDrawMethod::CPointCloudDispElem::NextLoadFactor(float factor, std::int32_t elapsedMs) {
    constexpr float kMostLoad = 1e30f;
    struct Step {
        bool (*applies)(std::int32_t);
        float times;
    };
    // The first that applies; from 40 to 50 ms the factor stays.
    constexpr Step kSteps[] = {
        {[](std::int32_t e) { return e < 5; }, 0.25f},       {[](std::int32_t e) { return e < 10; }, 0.5f},
        {[](std::int32_t e) { return e < 40; }, 0.9090909f}, {[](std::int32_t e) { return e > 80; }, 4.0f},
        {[](std::int32_t e) { return e > 60; }, 2.0f},       {[](std::int32_t e) { return e > 50; }, 1.1f}};
    for (const Step& step : kSteps) {
        // The lower bound keeps the factor from shrinking towards 0, and the upper one keeps
        // repeated steps of 4 from overflowing a float.
        if (step.applies(elapsedMs))
            return std::clamp(factor * step.times, 1.0f, kMostLoad);
    }
    return factor;
}

void OvvPointCloudDrawMethod::CPointCloudDispElem::UpdateLoadFactor(std::int32_t elapsedMs) {
    m_lastDrawTimeMs = elapsedMs;
    m_loadFactor = NextLoadFactor(m_loadFactor, elapsedMs);
}

// Fills the setting from defaults, then the layer and segment arrays, then the view's colouring,
// and last the highlight. The arrays are kept as pointers, so they must outlive the setting. On
// false the setting is only partly filled and must not be drawn with.
bool OvvPointCloudDrawMethod::CPointCloudDispElem::PrepareDrawSetting(
    const OvvDrawMethodManagerThreadStatus& thread, int viewId, const unsigned char* layerVisible,
    const unsigned char* layerColorH, const unsigned char* layerColorL, const unsigned char* segmentVisible,
    const std::vector<unsigned char>* segmentCategory, PointCloudDrawSetting& setting) {
    setting = PointCloudDrawSetting();
    setting.shaderDrawAllowed = true;
    setting.layerVisible = layerVisible;
    setting.layerColorH = layerColorH;
    setting.layerColorL = layerColorL;
    setting.segmentVisible = segmentVisible;
    setting.segmentCategory = segmentCategory;
    if (OvvPointColorOverrideMethod* colouring = m_manager ? m_manager->GetPointColorOverrideMethod(viewId) : nullptr) {
        // Set before SetupDrawSetting, which is handed the whole setting. Without a colouring
        // method the cloud's own matrix is used.
        setting.InstancePathMatrix = colouring->GetInstancePathMatrix();
        if (!colouring->SetupDrawSetting(&setting))
            return false;
    } else if (m_cloud) {
        setting.InstancePathMatrix = m_cloud->GetTotalMatrix();
    }
    // Comes after the colouring, so that the selection colour replaces a single colour set there.
    if (thread.highlighted) {
        setting.UseColorOne = true;
        std::copy_n(GetSelectedColorH(), 4, setting.ColorOneH.begin());
        std::copy_n(GetSelectedColorL(), 4, setting.ColorOneL.begin());
    }
    return true;
}

// The draw setting

PointCloudDrawSetting::PointCloudDrawSetting() {
    // Intensities map evenly onto 0 up to just under 1: 128 gives 0.5 and 255 gives 0.99609375.
    for (int i = 0; i < 256; ++i)
        intensityTable[i] = static_cast<float>(i) / 256.0f;
}

// True only if points show their original colour and nothing overrides it; a highlight from
// PrepareDrawSetting, for one, sets UseColorOne and makes this false.
bool PointCloudDrawSetting::IsPlain() const {
    return UseOriginalColor && !UseIntensity && !UseHeight && !UseColorInSelectBox[0] && !UseColorInSelectBox[1] &&
           !UseColorInSelectBox[2] && !UseColorOne && !UseColorInClipPlanes &&
           drawSegmentType == PointCloudDrawSegmentType::Layer && !HasLayerArrays();
}

} // namespace ovbase
