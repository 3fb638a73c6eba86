/*
 * Stores the manager-wide drawing switches, and each view's time and size limits for reference and
 * drawing models, in the shared ManagerState. Most setters just record a value that drawing code
 * reads later; those for the draw scale and the simple drawing also make the views' images out of
 * date. A few queries combine several of these values, such as whether to stop drawing or which
 * way to draw the clouds. The flags that threads share are atomic one by one, so two separate
 * reads need not belong together.
 */
#include "ovbase/draw/OvvDrawMethodManager.h"

#include "draw/DrawRequest.h"
#include "draw/GlScopes.h"
#include "draw/ManagerState.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvViewCondition.h"
#include "ovbase/foundation/OvuLog.h"

#include <algorithm>

// The switches and numbers that hold for all views.
namespace ovbase {

// Static, so these three hold for every manager in the process, unlike the values kept in m_state.
Atomic<double> OvvDrawMethodManager::s_dHugeCoordinateThreshold = 1e7;
Atomic<std::uint64_t> OvvDrawMethodManager::s_iPointNumLimitForVBO = 350'000'000;
Atomic<bool> OvvDrawMethodManager::s_bufferDraw = true;

// Copies a whole condition through the single setters, so that their side effects apply too: a
// changed simple-draw switch, for instance, invalidates the images of all views.
void OvvDrawMethodManager::SetCondition(const OvvViewCondition& condition) {
    SetShowPointCloud(condition.IsShowPointCloud());
    SetShowBackgroundPointCloud(condition.IsShowBackgroundPointCloud());
    SetEnabledPointCloudSimpleDraw(condition.IsEnabledPointCloudSimpleDraw());
    SetShowDynamicSensor(condition.IsShowDynamicSensor());
    SetShowRefModel(condition.IsShowRefModel());
    SetShowPolygon(condition.IsShowPolygon());
    SetShowGroundPolygon(condition.IsShowGroundPolygon());
    SetShowNote(condition.IsShowNote());
    SetShowDimension(condition.IsShowDimension());
    SetShowDwgModel(condition.IsShowDwgModel());
    SetRefModelViewMode(condition.GetRefModelViewMode());
    SetPolygonViewMode(condition.GetPolygonViewMode());
    SetDwgRenderMode(condition.GetDwgRenderMode());
    SetPrimitivePlaneDisplayMode(condition.GetPlaneDisplayMode());
    SetPrimitivePipeDisplayMode(condition.GetPipeDisplayMode());
    SetPrimitiveSteelDisplayMode(condition.GetSteelDisplayMode());
    SetPrimitiveDuctDisplayMode(condition.GetDuctDisplayMode());
    // A derived manager may draw without primitives; the display types then have nowhere to go.
    if (OvvPrimitiveModelDrawMethod* primitives = GetPrimitiveModelDrawMethod()) {
        primitives->SetPrimitivePlaneDisplayType(condition.GetPlaneDisplayType());
        primitives->SetPrimitivePipeDisplayType(condition.GetPipeDisplayType());
        primitives->SetPrimitiveSteelDisplayType(condition.GetSteelDisplayType());
        primitives->SetPrimitiveDuctDisplayType(condition.GetDuctDisplayType());
    }
}

// One camera with huge coordinates sets the flag for the whole manager. It is worked out afresh
// each time, so it also clears once no camera has them, and it is false without views.
void OvvDrawMethodManager::OnCheckHugeCoordinate() {
    m_state->hugeCoordinate = std::ranges::any_of(m_state->cameras, &OvvDrawMethodManagerViewInfo::IsHugeCoordinate);
}

void OvvDrawMethodManager::SetLineWeightByTable(LineWeight weight) const {
    // The table holds hundredths: an entry of 25 gives 0.25, and 1 pixel when printing at a screen
    // rate of 4.
    const float pixels =
        static_cast<float>(GetTableLineWeight(weight)) * 0.01f * (IsPrinting() ? GetPrintingScreenRate() : 1);
    // OpenGL rejects a width of 0 or less with an error, so such a weight leaves the current width
    // in place.
    if (pixels > 0)
        glLineWidth(pixels);
}

bool OvvDrawMethodManager::IsStopDrawing() const {
    // The asynchronous drawing serves one manager at a time, so its stop counts here only while
    // that manager is this one.
    return m_state->stoppedByHost ||
           (OvvAsyncDrawPointCloud::GetDrawMethodManager() == this && OvvAsyncDrawPointCloud::IsStopped());
}

void OvvDrawMethodManager::SetStopDrawing(bool on) {
    // Clears or sets the host's own request only. After SetStopDrawing(false), IsStopDrawing can
    // still answer true because of the asynchronous drawing.
    m_state->stoppedByHost = on;
}

void OvvDrawMethodManager::SetEnabledPointCloudSimpleDraw(bool on) {
    // Setting the same value again must not cost the views their saved images.
    if (on == m_state->simpleDrawEnabled)
        return;
    InvalidateGLDepthAndColorBuffer_For_AllViews();
    m_state->simpleDrawEnabled = on;
    // A success left over from before would otherwise still be reported while the mode is off.
    if (!on)
        m_state->simpleDrawSucceeded = false;
}

bool OvvDrawMethodManager::IsDrawPointCloudForLargePointNumMode() const {
    // Decided on the counts without tiles, not on the totals that GetAllShownPointNum and
    // GetAllShownPointCloudNum answer.
    const ManagerState::ShownCount& shown = m_state->shownWithoutTiles;
    switch (GetDrawWay()) {
    case DrawWay::ForLargePointNum: return true;
    case DrawWay::Fine: return false;
    case DrawWay::Auto:
        // Either exception is enough for the fine way. With both switched on and a limit of
        // 1,000,000, three clouds of 400,000 points together are drawn fine, and so is a single
        // cloud of 5,000,000; two clouds of 5,000,000 together are not. No cloud at all counts as
        // fewer than two.
        return !(IsDrawWayAuto_FineForSmallPointNum() &&
                 shown.points < GetDrawWayAuto_NumberForFineForSmallPointNum()) &&
               !(IsDrawWayAuto_FineFor1Poc() && shown.clouds < 2);
    }
    // Reached only by a value outside the enumerators above; the drawing then goes on in the way
    // meant for large numbers.
    LogError("unknown draw way");
    return true;
}

bool OvvDrawMethodManager::IsCreateGLBufferForViewOperatingPrevNow() const {
    // A worker has a request of its own, so it gets false here even while the frames' thread is
    // making the preview.
    return m_state->makingPreview && !DrawRequest::OfThisThread();
}

// The records are numbered without gaps, so the position follows by subtraction: if the oldest is
// 40, number 42 is at index 2. Numbers already dropped, such as 39, and numbers not yet opened
// give null. Call it, and use the pointer, under the draw method's lock, since old records are
// removed from the front.
OvvDrawMethodManager::DrawNumberInfo* OvvDrawMethodManager::GetDrawNumberInfo(int drawNumber) {
    auto& records = m_state->drawNumbers;
    if (records.empty())
        return nullptr;
    // Widened before subtracting, so that distant numbers cannot overflow and land on a valid
    // index.
    const std::int64_t index = std::int64_t{drawNumber} - records.front().drawNumber;
    return index >= 0 && index < std::ssize(records) ? &records[index] : nullptr;
}

// Null as long as no record has been opened, although the current number already reads 0.
OvvDrawMethodManager::DrawNumberInfo* OvvDrawMethodManager::GetCurrentDrawNumberInfo() {
    return GetDrawNumberInfo(static_cast<int>(GetCurrentDrawNumber()));
}

unsigned OvvDrawMethodManager::GetCurrentDrawNumber() const {
    return m_state->drawNumber;
}

void OvvDrawMethodManager::SetDrawScale(double scale) {
    // An unchanged scale must not set off a redraw of all views.
    if (scale == m_state->drawScale)
        return;
    // The scale enters every cloud's matrix, whatever matrices the host gives. Stored first, so that a drawing that a
    // worker began with the old scale counts as made before the views were invalidated, and is not shown.
    m_state->drawScale = scale;
    RedrawAllViews();
}

// ToModel and GetSectionExCoefficient divide by this value to get back to model coordinates, so it
// has to be nonzero.
double OvvDrawMethodManager::GetDrawScale() const {
    return m_state->drawScale;
}

// Only the text of the unit: it neither changes the scale nor causes a redraw. Unlike the flags
// around it, the string is not atomic.
void OvvDrawMethodManager::SetDrawScaleUnitString(const std::wstring& unit) {
    m_state->drawScaleUnit = unit;
}

// Refers to the stored string itself, so a later SetDrawScaleUnitString changes what the caller
// sees; copy it to keep it.
const std::wstring& OvvDrawMethodManager::GetDrawScaleUnitString() const {
    return m_state->drawScaleUnit;
}

// Answers the stored flag without looking at the cameras; OnCheckHugeCoordinate brings it up to
// date.
bool OvvDrawMethodManager::IsHugeCoordinate() const {
    return m_state->hugeCoordinate;
}

// While on, SetLineWeightByTable multiplies its widths by the printing screen rate; while off, the
// rate has no effect there.
void OvvDrawMethodManager::SetPrinting(bool on) {
    m_state->printing = on;
}

bool OvvDrawMethodManager::IsPrinting() const {
    return m_state->printing;
}

void OvvDrawMethodManager::SetCompleteDrawMode(bool on) {
    m_state->completeDraw = on;
}

bool OvvDrawMethodManager::IsCompleteDrawMode() const {
    return m_state->completeDraw;
}

// Starts at 1, which leaves line widths as they are. A rate of 0 makes SetLineWeightByTable skip
// setting the width.
void OvvDrawMethodManager::SetPrintingScreenRate(float rate) {
    m_state->printingScreenRate = rate;
}

float OvvDrawMethodManager::GetPrintingScreenRate() const {
    return m_state->printingScreenRate;
}

// A flag and not a count: one call with false ends the state, however often it was set before.
void OvvDrawMethodManager::SetNowDrawing(bool on) {
    m_state->inFrame = on;
}

bool OvvDrawMethodManager::IsNowDrawing() const {
    return m_state->inFrame;
}

void OvvDrawMethodManager::SetQuickResponseMode(bool on) {
    m_state->quickResponse = on;
}

bool OvvDrawMethodManager::IsQuickResponseMode() const {
    return m_state->quickResponse;
}

void OvvDrawMethodManager::SetQuickResponseAndMouseMoved(bool on) {
    m_state->mouseMoved = on;
}

// Answers the mouse flag alone. A caller that also depends on the quick-response mode has to ask
// IsQuickResponseMode.
bool OvvDrawMethodManager::IsQuickResponseAndMouseMoved() const {
    return m_state->mouseMoved;
}

void OvvDrawMethodManager::SetEnabledAsyncDraw(bool on) {
    m_state->asyncEnabled = on;
}

bool OvvDrawMethodManager::IsEnabledAsyncDraw() const {
    return m_state->asyncEnabled;
}

bool OvvDrawMethodManager::IsSucceededAsyncDraw() const {
    return m_state->asyncSucceeded;
}

// Shares its flag with IsEnabledAsyncDraw, so previews are wanted exactly while asynchronous
// drawing is enabled. Whether one is being made at this moment is answered by
// IsCreateGLBufferForViewOperatingPrevNow.
bool OvvDrawMethodManager::IsCreateGLBufferForViewOperatingPrev() const {
    return m_state->asyncEnabled;
}

bool OvvDrawMethodManager::IsEnabledPointCloudSimpleDraw() const {
    return m_state->simpleDrawEnabled;
}

// Records the outcome of a simple drawing; switching the mode off resets it to false.
void OvvDrawMethodManager::SetSucceededSimpleDraw(bool succeeded) {
    m_state->simpleDrawSucceeded = succeeded;
}

bool OvvDrawMethodManager::IsSucceededSimpleDraw() const {
    return m_state->simpleDrawSucceeded;
}

// In milliseconds, 80 until set.
void OvvDrawMethodManager::SetDrawTimeLimitForViewOperating(std::uint32_t milliseconds) {
    m_state->operatingTimeLimitMs = milliseconds;
}

std::uint32_t OvvDrawMethodManager::GetDrawTimeLimitForViewOperating() const {
    return m_state->operatingTimeLimitMs;
}

// Just leaves a request for the next drawing. No OpenGL object is touched here, so the call needs
// no current context.
void OvvDrawMethodManager::SetClearAllBufferObjectInNextDraw(bool on) {
    m_state->clearBuffersInNextDraw = on;
}

bool OvvDrawMethodManager::IsClearAllBufferObjectInNextDraw() const {
    return m_state->clearBuffersInNextDraw;
}

// On from the start, unlike most of the switches here.
void OvvDrawMethodManager::SetStopDrawing_for_InvalidateGLDepthAndColorBuffer_For_AllViews(bool on) {
    m_state->stopsToInvalidate = on;
}

bool OvvDrawMethodManager::IsStopDrawing_for_InvalidateGLDepthAndColorBuffer_For_AllViews() const {
    return m_state->stopsToInvalidate;
}

void OvvDrawMethodManager::SetStopUpdateGLDepthAndColorBuffer(bool on) {
    m_state->imagesFrozen = on;
}

bool OvvDrawMethodManager::IsStopUpdateGLDepthAndColorBuffer() const {
    return m_state->imagesFrozen;
}

// Kept apart from IsNowDrawing: this flag covers the main thread's drawing of points, the other
// the frame.
bool OvvDrawMethodManager::IsNowDrawingForMainThread() const {
    return m_state->mainThreadDrawsPoints;
}

bool OvvDrawMethodManager::IsNowWaitingMainThread() const {
    return m_state->mainThreadWaitsForWorker;
}

// Points and clouds are two separate atomics, so a pair read by two calls can come from different
// updates.
std::uint64_t OvvDrawMethodManager::GetAllShownPointNum() const {
    return m_state->shown.points;
}

std::uint64_t OvvDrawMethodManager::GetAllShownPointCloudNum() const {
    return m_state->shown.clouds;
}

// The time budgets of a view's reference and drawing models. An unknown view is logged; its getters answer 0.

void OvvDrawMethodManager::SetRefModelGoalViewingDrawTime(int viewId, std::uint32_t milliseconds) {
    // CheckView takes its call site as a default argument, so the check stands in each method:
    // moved into a common helper, it would receive the helper's place instead of this one.
    if (m_state->CheckView(viewId))
        m_state->views[viewId].refModelStatus.SetGoalViewingDrawTime(milliseconds);
}

// A 0 can therefore also mean an unknown view, not just a stored limit of 0.
std::uint32_t OvvDrawMethodManager::GetRefModelGoalViewingDrawTime(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->views[viewId].refModelStatus.GetGoalViewingDrawTime() : 0;
}

void OvvDrawMethodManager::SetRefModelMinScreenAreaLimit(int viewId, double area) {
    if (m_state->CheckView(viewId))
        m_state->views[viewId].refModelStatus.SetMinScreenAreaLimit(area);
}

double OvvDrawMethodManager::GetRefModelMinScreenAreaLimit(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->views[viewId].refModelStatus.GetMinScreenAreaLimit() : 0;
}

void OvvDrawMethodManager::SetRefModelLargeModelThreshold(int viewId, double ratio) {
    if (m_state->CheckView(viewId))
        m_state->views[viewId].refModelStatus.SetLargeModelThreshold(ratio);
}

double OvvDrawMethodManager::GetRefModelLargeModelThreshold(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->views[viewId].refModelStatus.GetLargeModelThreshold() : 0;
}

void OvvDrawMethodManager::SetRefModelRoughModelThreshold(int viewId, double ratio) {
    if (m_state->CheckView(viewId))
        m_state->views[viewId].refModelStatus.SetRoughModelThreshold(ratio);
}

double OvvDrawMethodManager::GetRefModelRoughModelThreshold(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->views[viewId].refModelStatus.GetRoughModelThreshold() : 0;
}

// Drawing models keep their limits in a status of their own, so changing them leaves the view's
// reference models alone.
void OvvDrawMethodManager::SetDwgModelGoalViewingDrawTime(int viewId, std::uint32_t milliseconds) {
    if (m_state->CheckView(viewId))
        m_state->views[viewId].dwgModelStatus.SetGoalViewingDrawTime(milliseconds);
}

std::uint32_t OvvDrawMethodManager::GetDwgModelGoalViewingDrawTime(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->views[viewId].dwgModelStatus.GetGoalViewingDrawTime() : 0;
}

void OvvDrawMethodManager::SetDwgModelMinScreenAreaLimit(int viewId, double area) {
    if (m_state->CheckView(viewId))
        m_state->views[viewId].dwgModelStatus.SetMinScreenAreaLimit(area);
}

// Reads the drawing models' own limit, which can differ from GetRefModelMinScreenAreaLimit for the
// same view.
double OvvDrawMethodManager::GetDwgModelMinScreenAreaLimit(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->views[viewId].dwgModelStatus.GetMinScreenAreaLimit() : 0;
}

} // namespace ovbase
