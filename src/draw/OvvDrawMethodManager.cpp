/*
 * Builds the draw methods, adds and removes views, reacts to changes in the loaded files and takes
 * everything down again. ManagerState holds it all, and a view id is the index into several lists
 * there that must grow and shrink together. Changes to those lists are made while a StopDrawing
 * object is alive. A thread that serves a DrawRequest reads the cameras of that request, and other
 * threads read the manager's own. Ending is order-bound: listeners first, then OpenGL objects and
 * views, then the draw methods.
 */
#include "ovbase/draw/OvvDrawMethodManager.h"

#include "draw/DrawRequest.h"
#include "draw/HbxViews.h"
#include "draw/ManagerState.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvBoxShapeDrawMethod.h"
#include "ovbase/draw/OvvRedrawMonitor.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "ovbase/spatial/OvuOpenPointCloudFile.h"
#include "platform/Clock.h"

#include <algorithm>
#include <tuple>
#include <utility>

// The manager's life, its views, and what it hears from the registry and the environment.
namespace ovbase {

using StopDrawing = OvvAsyncDrawPointCloud::StopDrawing;

ManagerState::ManagerState() {
    // GetViewInfo hands out references into this list. Room for the largest number of views means
    // that adding one never moves the cameras under such a reference.
    cameras.reserve(OvvDrawMethodManager::MAX_VIEW_NUM);
    clipPlanes.reserve(OvvDrawMethodManager::MAX_VIEW_NUM);
}

ManagerState::~ManagerState() = default;

bool ManagerState::CheckView(int viewId, std::source_location site) const {
    return (viewId >= 0 && viewId < std::ssize(views)) || Fail("no such view", site);
}

OvvDrawMethodManagerViewInfo& ManagerState::Camera(int viewId) {
    // An unknown id still has to yield a reference, so callers get a shared stand-by camera that
    // belongs to no view.
    if (!CheckView(viewId))
        return fallbackCamera;
    // GetAllViewInfo makes the same choice between request and manager. The two must agree, or one
    // drawing thread would mix cameras from both.
    DrawRequest* request = DrawRequest::OfThisThread();
    return request ? request->cameras[viewId] : cameras[viewId];
}

void ManagerState::OpenDrawNumber() {
    // The counter is raised first, so each record has a number of its own, higher than those
    // before it. Records are appended in that order, which CutOffDrawNumber relies on when it
    // walks back from the newest.
    drawNumbers.push_back({.drawNumber = static_cast<int>(++drawNumber), .startTick = platform::Tick()});
}

// Finds the oldest drawing still needed to reach `limit` points, counting back from the newest,
// and forgets those before it. With 50, 30 and 40 points and a limit of 60, the sum is 40, then
// 70, so the second record's number is returned and the first record is erased. When the total
// stays below the limit the result is -1 and nothing is erased.
int ManagerState::CutOffDrawNumber(std::uint64_t limit) {
    std::uint64_t sum = 0;
    for (std::size_t i = drawNumbers.size(); i-- > 0;) {
        sum += drawNumbers[i].pointNum;
        if (sum >= limit) {
            const int cutOff = drawNumbers[i].drawNumber;
            drawNumbers.erase(drawNumbers.begin(), drawNumbers.begin() + static_cast<std::ptrdiff_t>(i));
            return cutOff;
        }
    }
    return -1;
}

OvvDrawMethodManager::OvvDrawMethodManager() : m_state(std::make_unique<ManagerState>()) {
    m_state->pointCloudDrawMethod = std::make_unique<OvvPointCloudDrawMethod>(this);
    m_state->shapeMethods[OvmShape::ShapeType::Box] = std::make_unique<OvvBoxShapeDrawMethod>(this);
    m_state->symbols->manager = this;
    AddSymbol(&m_state->colorBar);
    // Must exist before the primitive draw method below, which is given a bare pointer to it.
    m_state->textureManager = std::make_unique<OvvTextureManager>();
    m_state->primitiveDrawMethod = std::make_unique<OvvPrimitiveModelDrawMethod>(this, m_state->textureManager.get());
    m_state->imageElementDrawMethod = std::make_unique<OvvImageElementDrawMethod>(this);
    m_state->dynamicSensorDrawMethod = std::make_unique<OvvDynamicSensorDrawMethod>(this);
    m_state->refModelDrawMethod = std::make_unique<OvvRefModelDrawMethod>(this);
    m_state->refPointDrawMethod = std::make_unique<OvvRefPointDrawMethod>(this);
    RegisterManagerAppEventListener();
    m_state->geomap = std::make_unique<OvvGeomap>(this);
    // Listening starts after the draw methods and the map are made, so that a callback finds them
    // in place.
    OrvaneBaseEnv::GetInstance().AddListener(this);
    OvmFilesManager::GetInstance().AddListener(this);
    m_state->listening = true;
}

OvvDrawMethodManager::~OvvDrawMethodManager() {
    // A host must end a manager with one of its contexts current. Under another window's context the manager's names
    // would delete that window's objects of the same numbers: it deletes none, and that window draws on unharmed.
    if (const platform::GlContextHandle current = platform::CurrentGlContext();
        current && !m_state->contexts.empty() && !IsContextOf(*this, current)) {
        LogError("a draw-method manager ends while another window's context is current: its OpenGL objects are left "
                 "undeleted");
        m_state->endingElsewhere.emplace();
        // With no context current, OvvDrawMethodManagerThreadStatus::ClearFBO returns before its
        // delete calls, so the cleanup below cannot touch the other window's framebuffers.
        platform::ReleaseCurrentGlContext();
    }
    // Done before anything is dismantled, so that no file or environment event reaches a
    // half-ended manager.
    UninitializeListener();
    // A manager that the monitor never served leaves it to the one it serves.
    if (OvvRedrawMonitor& monitor = OvvRedrawMonitor::GetInstance(); monitor.GetDrawMethodManager() == this)
        monitor.EndMonitor();
    OvuOpenPointCloudFile::GetInstance().EndOpenGridPocFileThread();
    // No live sensor may ask this manager to repaint once it is gone.
    OvmDynamicSensorInternal::ForgetDrawMethodManager(this);
    // The views go while the draw methods still stand. This must also precede the step that takes
    // the manager away from the asynchronous drawing: CleanGLRC ends the workers' thread data only
    // while this manager is still the one set there.
    ResetDrawMethodManager();
    if (OvvAsyncDrawPointCloud::GetDrawMethodManager() == this)
        OvvAsyncDrawPointCloud::SetDrawMethodManager(nullptr);
    m_state->pointCloudDrawMethod.reset();
    ClearTransparentDrawElementList();
    m_state->shapeMethods.clear();
    m_state->symbols->manager = nullptr;
    m_state->geomap->Finalize();
    m_state->geomap.reset();
}

bool IsContextOf(const OvvDrawMethodManager& manager, platform::GlContextHandle context) {
    // A context belongs to the manager if it is in its own list or is related to it through the
    // asynchronous drawing. Null never belongs, which spares callers a check.
    const std::vector<platform::GlContextHandle>& contexts = ManagerState::Of(manager).contexts;
    return context && (std::ranges::find(contexts, context) != contexts.end() ||
                       OvvAsyncDrawPointCloud::IsRelatedRC(context, &manager));
}

void OvvDrawMethodManager::UninitializeListener() {
    // Both the end of the environment and the destructor come here. The exchange lets only the
    // first call remove the listeners.
    if (!std::exchange(m_state->listening, false))
        return;
    OvmFilesManager::GetInstance().RemoveListener(this);
    OrvaneBaseEnv::GetInstance().RemoveListener(this);
}

void OvvDrawMethodManager::SetViewInfoGetter(ViewInfoGetter* getter, bool owns) {
    // Setting the getter that is already owned must not destroy it: ownership is let go first,
    // since the reset below would otherwise delete the very object being kept. Passing the same
    // getter with `owns` false thus hands it back to the caller.
    if (getter == m_state->ownedGetter.get())
        std::ignore = m_state->ownedGetter.release();
    m_state->ownedGetter.reset(owns ? getter : nullptr);
    m_state->getter = getter;
    if (getter)
        getter->m_manager = this;
}

OvvDrawMethodManager::ViewInfoGetter* OvvDrawMethodManager::GetViewInfoGetter() const {
    return m_state->getter;
}

int OvvDrawMethodManager::RegisterNewViewID(bool tempView, bool nearFarSwapModeDuringOrtho) {
    // Held until the function returns, because the lists that grow below are also read while
    // drawing.
    const StopDrawing stopped;
    const int viewId = GetViewNum();
    // At the limit nothing is added and -1 is returned. Otherwise the id is the number of views so
    // far, so the first view is 0.
    if (viewId >= MAX_VIEW_NUM) {
        LogError("too many views");
        return -1;
    }
    // Cameras, clip planes, statuses and views gain one entry each. CheckView tests an id against
    // `views` alone, so a list left behind would be read past its end.
    m_state->cameras.emplace_back(tempView, nearFarSwapModeDuringOrtho);
    m_state->clipPlanes.emplace_back();
    m_state->statuses.emplace_back();
    ViewRecord& view = m_state->views.emplace_back();
    // Made after the record is in the list, so that the new id already passes CheckView when these
    // objects are given it.
    view.colouring = std::make_unique<OvvPointColorOverrideMethod>(this, viewId);
    view.background = std::make_unique<OvvBackground>(this, viewId);
    // Without this record OvvDeferredShadingForGeomap::Begin refuses the view, and the map is not
    // blended into it.
    m_state->mapBlending.RegisterNewViewID(viewId);
    if (m_state->geomap)
        m_state->geomap->WithGeomapInfo(viewId, [](OvvGeomapInfo&) {});
    view.cadView = std::make_unique<st_HbxView>(this, viewId, OvmFilesManager::GetInstance().GetFilesArray());
    m_state->textureManager->RegisterNewViewID(viewId);
    // Called last, when the view has its record, its textures and its map blending.
    OnPostRegisterNewViewID(viewId);
    return viewId;
}

int OvvDrawMethodManager::GetViewNum() const {
    return static_cast<int>(m_state->views.size());
}

void OvvDrawMethodManager::ResetDrawMethodManager() {
    const StopDrawing stopped;
    m_state->shown = m_state->shownWithoutTiles = {};
    // Must run before the lists are cleared, since it walks the statuses and views to free their
    // OpenGL objects.
    CleanGLRC();
    m_state->views.clear();
    m_state->statuses.clear();
    m_state->clipPlanes.clear();
    m_state->cameras.clear();
    m_state->textureManager->ResetViewInfo();
}

void OvvDrawMethodManager::CleanGLRC() {
    // The workers' contexts must not outlive the one that they share objects with.
    if (OvvAsyncDrawPointCloud::GetDrawMethodManager() == this)
        OvvAsyncDrawPointCloud::CleanAllThreadInfo();
    m_state->eyeDomeLighting.OnFinalizeRC();
    m_state->mapBlending.OnFinalizeRC();
    // The context that made the objects should be current here: ClearFBO, used below, keeps
    // whatever belongs to another context.
    for (OvvDrawMethodManagerViewStatus& status : m_state->statuses)
        status.ClearPBO();
    for (ViewRecord& view : m_state->views)
        view.workerStatus.ClearFBO();
    m_state->mainThreadStatus.ClearFBO();
}

const OvvDrawMethodManagerViewInfo& OvvDrawMethodManager::GetViewInfo(int viewId) const {
    return m_state->Camera(viewId);
}

const std::vector<OvvDrawMethodManagerViewInfo>& OvvDrawMethodManager::GetAllViewInfo() const {
    const DrawRequest* request = DrawRequest::OfThisThread();
    return request ? request->cameras : m_state->cameras;
}

const OvvDrawMethodManagerViewStatus& OvvDrawMethodManager::GetViewStatus(int viewId) const {
    // Reads with an unknown id get a different object from the writes in ModifyViewStatus, so what
    // is written under a bad id never turns up in a later read.
    return m_state->CheckView(viewId) ? m_state->statuses[viewId] : m_state->fallbackStatus;
}

OvvDrawMethodManagerViewStatus& OvvDrawMethodManager::ModifyViewStatus(int viewId) {
    return m_state->CheckView(viewId) ? m_state->statuses[viewId] : m_state->discardedStatus;
}

const std::deque<OvvDrawMethodManagerViewStatus>& OvvDrawMethodManager::GetAllViewStatus() const {
    return m_state->statuses;
}

const OvvDrawMethodManagerThreadStatus& OvvDrawMethodManager::GetThreadStatus(int threadId) const {
    // The cast only shares the lookup with ModifyThreadStatus, which changes nothing itself; the
    // result goes out as const again.
    return const_cast<OvvDrawMethodManager*>(this)->ModifyThreadStatus(threadId);
}

OvvDrawMethodManagerThreadStatus& OvvDrawMethodManager::ModifyThreadStatus(int threadId) {
    // A drawing thread's id doubles as a view id: thread 2 uses the worker status of view 2. Any
    // other number, such as -1, means the main thread and is not reported as an error.
    return threadId >= 0 && threadId < GetViewNum() ? m_state->views[threadId].workerStatus : m_state->mainThreadStatus;
}

const OvvDrawMethodManagerThreadStatus& OvvDrawMethodManager::GetThreadStatusForMain() const {
    return m_state->mainThreadStatus;
}

bool OvvDrawMethodManager::IsInViewOperating(int viewId) const {
    return GetViewInfo(viewId).IsInViewOperating();
}

bool OvvDrawMethodManager::IsViewOperatingForDraw(int threadId, int viewId) const {
    // A negative thread id is the main thread. Only there does a mouse movement in quick-response
    // mode count as operating the view.
    return IsInViewOperating(viewId) || (threadId < 0 && IsQuickResponseAndMouseMoved());
}

bool OvvDrawMethodManager::InterruptDrawing(int viewId) const {
    // Without a getter nobody can ask for a stop, so drawing carries on.
    return m_state->CheckView(viewId) && m_state->getter && m_state->getter->InterruptDrawing(viewId);
}

void OvvDrawMethodManager::InvalidateView(int viewId) {
    if (m_state->CheckView(viewId) && m_state->getter)
        m_state->getter->InvalidateView(viewId);
}

void OvvDrawMethodManager::GetTargetViewForProgressiveDraw(std::vector<int>& viewIds) const {
    // Without a getter the list is left as the caller passed it, and the lack is logged.
    if (m_state->getter)
        m_state->getter->GetTargetViewForProgressiveDraw(viewIds);
    else
        LogError("the manager has no view-information getter");
}

OvvPointCloudDrawMethod* OvvDrawMethodManager::GetPointCloudDrawMethod() {
    return m_state->pointCloudDrawMethod.get();
}

OvvDrawMethodManager::HbxViewBase* OvvDrawMethodManager::GetHbxView(int viewId) {
    return m_state->CheckView(viewId) ? m_state->views[viewId].cadView.get() : nullptr;
}

OvvShapeDrawMethodInterface* OvvDrawMethodManager::GetShapeDrawMethod(OvmShape::ShapeType type) {
    // The constructor enters only the box method, so callers must expect null for a shape type
    // that has none.
    const auto found = m_state->shapeMethods.find(type);
    return found != m_state->shapeMethods.end() ? found->second.get() : nullptr;
}

OvvTextureManager& OvvDrawMethodManager::GetTextureManager() {
    return *m_state->textureManager;
}

const OvvTextureManager& OvvDrawMethodManager::GetTextureManager() const {
    return *m_state->textureManager;
}

OvvRefModelDrawMethod* OvvDrawMethodManager::GetRefModelDrawMethod() {
    return m_state->refModelDrawMethod.get();
}

OvvRefPointDrawMethod* OvvDrawMethodManager::GetRefPointDrawMethod() {
    return m_state->refPointDrawMethod.get();
}

OvvRefModelDrawStatus* OvvDrawMethodManager::GetRefModelDrawStatus(int viewId) {
    // The pointer leads into the view's record and ends with it, at the latest in
    // ResetDrawMethodManager.
    return m_state->CheckView(viewId) ? &m_state->views[viewId].refModelStatus : nullptr;
}

OvvDwgModelDrawStatus* OvvDrawMethodManager::GetAllDwgModelDrawStatus(int viewId) {
    return m_state->CheckView(viewId) ? &m_state->views[viewId].dwgModelStatus : nullptr;
}

OvvDynamicSensorDrawMethod* OvvDrawMethodManager::GetDynamicSensorDrawMethod() {
    return m_state->dynamicSensorDrawMethod.get();
}

OvvImageElementDrawMethod* OvvDrawMethodManager::GetImageElementDrawMethod() {
    return m_state->imageElementDrawMethod.get();
}

OvvPrimitiveModelDrawMethod* OvvDrawMethodManager::GetPrimitiveModelDrawMethod() {
    return m_state->primitiveDrawMethod.get();
}

void OvvDrawMethodManager::SetPrimitiveElementCustomColorSetter(
    const OvvPrimitiveModelDrawMethod::CustomColorSetter* setter) {
    // Kept as a bare pointer and never deleted here: the setter must live until another one, or
    // null, replaces it.
    m_state->primitiveColorSetter = setter;
}

const OvvPrimitiveModelDrawMethod::CustomColorSetter*
OvvDrawMethodManager::GetPrimitiveElementCustomColorSetter() const {
    return m_state->primitiveColorSetter;
}

OvvPointColorOverrideMethod* OvvDrawMethodManager::GetPointColorOverrideMethod(int viewId) {
    return m_state->CheckView(viewId) ? m_state->views[viewId].colouring.get() : nullptr;
}

void OvvDrawMethodManager::OnFinalizeOrvaneBaseEnv() {
    UninitializeListener();
}

void OvvDrawMethodManager::OnChangedFilesStructure() {
    // The clouds recorded as drawn are cleared while drawing is stopped, so that no worker is
    // using the records meanwhile.
    const StopDrawing stopped;
    for (ViewRecord& view : m_state->views)
        view.drawnClouds.clear();
    // What was put off names elements that may be gone by the next transparent pass. A drawing worker changes only
    // grid tiles, which nothing put off names, and must leave the list to the frames' thread.
    if (!DrawRequest::OfThisThread())
        ClearTransparentDrawElementList();
}

void OvvDrawMethodManager::OnRemovedPointCloud(OvmFiles*) {
    // The qualified name runs this class's own handler, even if a subclass overrides it.
    OvvDrawMethodManager::OnChangedFilesStructure();
}

void OvvDrawMethodManager::OnRemovedGridPointCloud(OvuGridPointCloudInfoManager*) {
    OvvDrawMethodManager::OnChangedFilesStructure();
}

void OvvDrawMethodManager::OnPreClearAll(OvmFiles* files) {
    ClearTransparentDrawElementList();
    // A negative id means that the project has no texture list, so there is nothing to close.
    if (files && files->GetTextureListID() >= 0) {
        // Every manager that drew the project holds a list of its own under the id.
        OvvTextureManager::ScheduleCloseTextureListEverywhere(files->GetTextureListID());
        // Forgetting the id keeps the project from using a closed list and makes a second call
        // harmless.
        files->SetTextureListID(-1);
    }
}

void OvvDrawMethodManager::OnChangedGridPocInfoManager() {
    // Only a flag is raised here; no view is cleared and drawing is not stopped.
    m_state->gridInfoChanged = true;
}

} // namespace ovbase
