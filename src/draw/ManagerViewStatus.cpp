/*
 * Keeps each view's point cloud progress, display settings and saved depth and colour images in
 * one status object per view, held in the statuses of the manager's state. Setters reach that
 * object through ModifyViewStatus, while getters either go through GetViewStatus or test the id
 * with CheckView and fall back to a fixed value. The progress counters work together:
 * ResetPointCloudDrawStatus zeroes the current depth and time, ProgressPointCloudDrawDepth then
 * counts steps, and AddPointCloudDrawElapsedTime sums their time. The saved images can be
 * invalidated for one view or for all of them.
 */
#include "ovbase/draw/OvvDrawMethodManager.h"

#include "draw/ManagerState.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"

#include <optional>

// The manager's operations on one view's status.
namespace ovbase {

// Readies the counters for the next run of steps and decides whether the last depth survives. With
// the saved images on, the continue count and the last depth stay as they are, even after an
// abort. Without them, a view at kDrawComplete with a continue count of 3 and a last depth of 5
// keeps both.
void OvvDrawMethodManager::ResetPointCloudDrawStatus(int viewId) {
    OvvDrawMethodManagerViewStatus& status = ModifyViewStatus(viewId);
    // Without the saved images, a frame can build on the last one only while they follow each other unbroken.
    if (!IsEnabledPointCloudGLBufferDraw()) {
        // Reads the status of the run that has ended, so it must come before the status is set to
        // kDrawComplete below. The zero written here also makes the next test true: an aborted
        // view with a continue count of 3 and a last depth of 5 ends with both at 0.
        if (status.GetPointCloudDrawStatus() == kDrawAborted)
            status.SetPointCloudDrawContinue(0);
        if (status.GetPointCloudDrawContinue() == 0)
            status.SetPointCloudDrawLastDepth(0);
    }
    status.SetPointCloudDrawStatus(kDrawComplete);
    status.SetPointCloudDrawNowDepth(0);
    status.SetPointCloudDrawElapsedTime(0);
}

// Drops the counts whatever the image mode, where ResetPointCloudDrawStatus may keep the last
// depth. The draw status is left alone, so one above kDrawComplete still stands afterwards.
void OvvDrawMethodManager::ClearPointCloudDrawDepth(int viewId) {
    OvvDrawMethodManagerViewStatus& status = ModifyViewStatus(viewId);
    status.SetPointCloudDrawContinue(0);
    status.SetPointCloudDrawLastDepth(0);
    status.SetPointCloudDrawNowDepth(0);
    status.SetPointCloudDrawElapsedTime(0);
}

void OvvDrawMethodManager::ProgressPointCloudDrawDepth(int viewId, int status) {
    OvvDrawMethodManagerViewStatus& view = ModifyViewStatus(viewId);
    // A step that reports kDrawComplete does not overwrite the stored status, so it cannot hide an
    // earlier step that reported a higher one.
    if (status > kDrawComplete)
        view.SetPointCloudDrawStatus(static_cast<DrawStatus>(status));
    // The step is counted whatever its status.
    const int depth = view.GetPointCloudDrawNowDepth() + 1;
    view.SetPointCloudDrawNowDepth(depth);
    // The last depth is a high-water mark: at 5, a step from 2 to 3 leaves it alone and a step
    // from 5 to 6 raises it to 6. The test uses the stored status, not the parameter, so after one
    // step above kDrawComplete the mark stops rising until the status is put back.
    if (view.GetPointCloudDrawStatus() == kDrawComplete && view.GetPointCloudDrawLastDepth() < depth)
        view.SetPointCloudDrawLastDepth(depth);
}

// Adds to the running sum, where SetPointCloudDrawElapsedTime replaces it: 40 and then 25 give 65.
void OvvDrawMethodManager::AddPointCloudDrawElapsedTime(int viewId, std::uint32_t milliseconds) {
    OvvDrawMethodManagerViewStatus& status = ModifyViewStatus(viewId);
    status.SetPointCloudDrawElapsedTime(status.GetPointCloudDrawElapsedTime() + milliseconds);
}

void OvvDrawMethodManager::InvalidateGLDepthAndColorBuffer_For_AllViews() {
    // Declared outside the condition so that, when it is filled, it lives until the function
    // returns and spans the whole loop. Inside the if it would be gone before the first status is
    // invalidated.
    std::optional<OvvAsyncDrawPointCloud::StopDrawing> stopped;
    if (m_state->stopsToInvalidate)
        stopped.emplace();
    for (OvvDrawMethodManagerViewStatus& status : m_state->statuses)
        status.InvalidateGLDepthAndColorBuffer();
}

void OvvDrawMethodManager::RedrawAllViews() {
    InvalidateGLDepthAndColorBuffer_For_AllViews();
    for (OvvDrawMethodManagerViewStatus& status : m_state->statuses)
        status.SetInvalidateViewWait(true);
}

void OvvDrawMethodManager::InvalidateGLDepthAndColorBuffer(int viewId) {
    ModifyViewStatus(viewId).InvalidateGLDepthAndColorBuffer();
}

// Stores the value as given, without a range check. Unlike ProgressPointCloudDrawDepth, it can
// also put the status back to kDrawComplete.
void OvvDrawMethodManager::SetPointCloudDrawStatus(int viewId, int status) {
    ModifyViewStatus(viewId).SetPointCloudDrawStatus(static_cast<DrawStatus>(status));
}

int OvvDrawMethodManager::GetPointCloudDrawStatus(int viewId) const {
    return GetViewStatus(viewId).GetPointCloudDrawStatus();
}

void OvvDrawMethodManager::SetPointCloudDrawContinue(int viewId, int frames) {
    ModifyViewStatus(viewId).SetPointCloudDrawContinue(frames);
}

int OvvDrawMethodManager::GetPointCloudDrawContinue(int viewId) const {
    return GetViewStatus(viewId).GetPointCloudDrawContinue();
}

void OvvDrawMethodManager::SetPointCloudDrawLastDepth(int viewId, int depth) {
    ModifyViewStatus(viewId).SetPointCloudDrawLastDepth(depth);
}

int OvvDrawMethodManager::GetPointCloudDrawLastDepth(int viewId) const {
    return GetViewStatus(viewId).GetPointCloudDrawLastDepth();
}

void OvvDrawMethodManager::SetPointCloudDrawNowDepth(int viewId, int depth) {
    ModifyViewStatus(viewId).SetPointCloudDrawNowDepth(depth);
}

int OvvDrawMethodManager::GetPointCloudDrawNowDepth(int viewId) const {
    return GetViewStatus(viewId).GetPointCloudDrawNowDepth();
}

void OvvDrawMethodManager::SetPointCloudDrawElapsedTime(int viewId, std::uint32_t milliseconds) {
    ModifyViewStatus(viewId).SetPointCloudDrawElapsedTime(milliseconds);
}

std::uint32_t OvvDrawMethodManager::GetPointCloudDrawElapsedTime(int viewId) const {
    return GetViewStatus(viewId).GetPointCloudDrawElapsedTime();
}

void OvvDrawMethodManager::SetPointSize(int viewId, float pixels) {
    ModifyViewStatus(viewId).SetPointSize(pixels);
}

// Tests the id before indexing the statuses, so a view that CheckView rejects yields 1.0 here. The
// other getters of this form work the same way, each with its own fallback.
float OvvDrawMethodManager::GetPointSize(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->statuses[viewId].GetPointSize() : 1.0f;
}

void OvvDrawMethodManager::SetMinDrawPixelReciprocal(int viewId, double value) {
    ModifyViewStatus(viewId).SetMinDrawPixelReciprocal(value);
}

double OvvDrawMethodManager::GetMinDrawPixelReciprocal(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->statuses[viewId].GetMinDrawPixelReciprocal() : 1.3;
}

void OvvDrawMethodManager::SetVisualRange(int viewId, double range) {
    ModifyViewStatus(viewId).SetVisualRange(range);
}

// The fallback is a very large range rather than 0, so a comparison against it treats ordinary
// distances as within range.
double OvvDrawMethodManager::GetVisualRange(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->statuses[viewId].GetVisualRange() : 1e9;
}

void OvvDrawMethodManager::SetEnabledAdaptivePointSize(int viewId, bool on) {
    ModifyViewStatus(viewId).SetEnabledAdaptivePointSize(on);
}

bool OvvDrawMethodManager::IsEnabledAdaptivePointSize(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->statuses[viewId].IsEnabledAdaptivePointSize() : false;
}

void OvvDrawMethodManager::SetDrawShape(int viewId, DrawShape shape) {
    ModifyViewStatus(viewId).SetDrawShape(shape);
}

DrawShape OvvDrawMethodManager::GetDrawShape(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->statuses[viewId].GetDrawShape() : DrawShape::Square;
}

void OvvDrawMethodManager::SetUseIntensityCustomDraw(int viewId, bool on) {
    ModifyViewStatus(viewId).SetUseIntensityCustomDraw(on);
}

bool OvvDrawMethodManager::IsUseIntensityCustomDraw(int viewId) const {
    return GetViewStatus(viewId).IsUseIntensityCustomDraw();
}

void OvvDrawMethodManager::SetEnabledEDLshader(int viewId, bool on) {
    ModifyViewStatus(viewId).SetEnabledEDLshader(on);
}

bool OvvDrawMethodManager::IsEnabledEDLshader(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->statuses[viewId].IsEnabledEDLshader() : true;
}

void OvvDrawMethodManager::SetEDLstrength(int viewId, float strength) {
    ModifyViewStatus(viewId).SetEDLstrength(strength);
}

float OvvDrawMethodManager::GetEDLstrength(int viewId) const {
    return GetViewStatus(viewId).GetEDLstrength();
}

void OvvDrawMethodManager::SetEDLradius(int viewId, float pixels) {
    ModifyViewStatus(viewId).SetEDLradius(pixels);
}

float OvvDrawMethodManager::GetEDLradius(int viewId) const {
    return GetViewStatus(viewId).GetEDLradius();
}

void OvvDrawMethodManager::SetEnabledEDLdarkenBack(int viewId, bool on) {
    ModifyViewStatus(viewId).SetEnabledEDLdarkenBack(on);
}

bool OvvDrawMethodManager::IsEnabledEDLdarkenBack(int viewId) const {
    return m_state->CheckView(viewId) ? m_state->statuses[viewId].IsEnabledEDLdarkenBack() : true;
}

void OvvDrawMethodManager::SetValidGLDepthAndColorBuffer(int viewId, bool valid) {
    ModifyViewStatus(viewId).SetValidGLDepthAndColorBuffer(valid);
}

bool OvvDrawMethodManager::IsValidGLDepthAndColorBuffer(int viewId) const {
    return GetViewStatus(viewId).IsValidGLDepthAndColorBuffer();
}

// Returns a reference, as the three getters below do. A caller that needs the contents after the
// view's images change must take a copy, and pointers into the vector do not outlast a
// reallocation.
const std::vector<float>& OvvDrawMethodManager::GetGLDepthBufferOrgElem(int viewId) const {
    return GetViewStatus(viewId).GetGLDepthBufferOrgElem();
}

const std::vector<unsigned char>& OvvDrawMethodManager::GetGLColorBufferOrgElem(int viewId) const {
    return GetViewStatus(viewId).GetGLColorBufferOrgElem();
}

const std::vector<float>& OvvDrawMethodManager::GetGLDepthBufferPointCloud(int viewId) const {
    return GetViewStatus(viewId).GetGLDepthBufferPointCloud();
}

const std::vector<unsigned char>& OvvDrawMethodManager::GetGLColorBufferPointCloud(int viewId) const {
    return GetViewStatus(viewId).GetGLColorBufferPointCloud();
}

} // namespace ovbase
