/*
 * Carries the facts about one node from the tree walk to the kernel's point callback, which gets
 * them back through an untyped context pointer. The walk builds a record per node and stores the
 * results of its box tests and its pixel measures; the callback reads the box results to decide
 * which points still need a test of their own. The record owns none of the objects it points to,
 * so they have to outlive it.
 */
#pragma once

#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"

namespace wql {
class WqmGpPointArrayIt;
}

namespace ovbase {

class OvmPointCloudInternal;
class OvvPointColorOverrideMethod;

/// What node drawing needs of one level of one draw.
class DrawPointDataInfo {
public:
    DrawPointDataInfo(OvvPointCloudDispInfo* info, OvuVisitPoints* visitor, const OvmPointCloudInternal* cloud,
                      OvvDrawMethodManager* manager, OvvPointColorOverrideMethod* colouring)
        : m_info(info), m_visitor(visitor), m_cloud(cloud), m_manager(manager), m_colouring(colouring) {}

    // Without display info the id is -1, which counts as the frames' thread, since workers have
    // ids from 0 up.
    int GetThreadID() const { return m_info ? m_info->threadId : -1; }
    int GetViewID() const { return m_info ? m_info->viewId : 0; }
    OvvPointCloudDispInfo* GetDispInfo() const { return m_info; }
    OvuVisitPoints* GetVisitor() const { return m_visitor; }
    const OvmPointCloudInternal* GetPointCloud() const { return m_cloud; }
    OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }
    OvvPointColorOverrideMethod* GetPointColorOverrideMethod() const { return m_colouring; }

    void SetCheckMMBoxStatusForColor(const long states[3]) {
        for (int i = 0; i < 3; ++i)
            m_boxStates[i] = states[i];
    }
    long* GetCheckMMBoxStatusForColorPtr() { return m_boxStates; }
    void SetCheckMMBoxStatusForClipPlanes(long state) { m_clipState = state; }
    long GetCheckMMBoxStatusForClipPlanes() const { return m_clipState; }
    void SetCheckMMBoxStatusForVisitor(long state) { m_visitorState = state; }
    long GetCheckMMBoxStatusForVisitor() const { return m_visitorState; }
    unsigned char* GetMMBoxColorPtr() { return m_boxColor; }
    void SetMinDrawPixelReciprocalNotAdjusted(double value) { m_minDrawPixelReciprocal = value; }
    double GetMinDrawPixelReciprocalNotAdjusted() const { return m_minDrawPixelReciprocal; }
    void SetLengthPerPixelOnCenter(double value) { m_lengthPerPixel = value; }
    double GetLengthPerPixelOnCenter() const { return m_lengthPerPixel; }
    void SetRadius(double value) { m_radius = value; }
    double GetRadius() const { return m_radius; }
    void SetReadOnlyPointCloudDrawInfo(OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo* binding) {
        m_binding = binding;
    }
    OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo* GetReadOnlyPointCloudDrawInfo() const { return m_binding; }
    void SetPointArrayIt(const wql::WqmGpPointArrayIt* node) { m_node = node; }
    const wql::WqmGpPointArrayIt* GetPointArrayIt() const { return m_node; }

private:
    OvvPointCloudDispInfo* m_info;
    OvuVisitPoints* m_visitor;
    const OvmPointCloudInternal* m_cloud;
    OvvDrawMethodManager* m_manager;
    OvvPointColorOverrideMethod* m_colouring;
    // These stay -1 until the walk stores what the colouring answered for the node's box.
    long m_boxStates[3] = {-1, -1, -1};
    // The start value 0 means undecided: the callback then tests each visited point against the
    // enabled clip planes. A negative state makes it skip the node for a visitor.
    long m_clipState = 0;
    // Here too 0 is undecided, and the visitor is asked about each point's position.
    long m_visitorState = 0;
    unsigned char m_boxColor[4] = {};
    double m_minDrawPixelReciprocal = 1e-8;
    double m_lengthPerPixel = 1e-8;
    double m_radius = 1e-8;
    OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo* m_binding = nullptr;
    // Borrowed from the walk while the callback runs; when null, the callback invalidates the
    // visitor's point index instead of setting it.
    const wql::WqmGpPointArrayIt* m_node = nullptr;
};

} // namespace ovbase
