/*
 * Passes the point cloud kernel's traversal callbacks on to a visitor: node boxes, single
 * positions and the abort question go straight through, and for a point index the position and its
 * optional attributes are read and handed to VisitPoint. The editor that does this belongs to the
 * visitor and refers back to it, so it must not be used after the visitor is gone.
 */
#include "ovbase/spatial/OvuVisitPoints.h"

#include "ovbase/foundation/OvuLog.h"
#include "wql/WqmGpPointEditor.h"
#include "wql/WqmPointCloud.h"

namespace ovbase {
namespace {

class st_GpPointEditor final : public wql::WqmGpPointEditor {
public:
    explicit st_GpPointEditor(OvuVisitPoints& visitor) : m_visitor(visitor) {}

    int CheckNodeBox(const float box[2][3]) override { return m_visitor.CheckNodeBox(m_visitor.GetPointCloud(), box); }

    int CheckPoint(const float position[3]) override {
        return m_visitor.CheckPointPosition(m_visitor.GetPointCloud(), position);
    }

    bool CheckAborted() override { return m_visitor.CheckAborted(); }

    int DoForPointIndex(std::uint64_t index) override {
        const wql::WqmPointCloud* cloud = GetPointCloud();
        if (!cloud) {
            LogError("a point was offered outside a traversal");
            return kNoCloud;
        }
        float position[3];
        if (!cloud->GetPoint(index, position)) {
            LogError("a point's position cannot be read");
            return kNoPosition;
        }
        float normal[3]{};
        unsigned char color[4]{};
        unsigned char layer = 0;
        std::uint16_t intensity = 0;
        // An attribute that the point lacks is passed as null, so a visitor must check before
        // reading. The pointers lead to locals of this method and end with the call.
        m_visitor.VisitPoint(m_visitor.GetPointCloud(), position, cloud->GetNormal(index, normal) ? normal : nullptr,
                             cloud->GetColor(index, color) ? color : nullptr,
                             cloud->GetLayer(index, layer) ? &layer : nullptr,
                             cloud->GetIntensity(index, intensity) ? &intensity : nullptr);
        return kGoOn;
    }

private:
    enum Status { kGoOn = 0, kNoCloud = 10, kNoPosition = 11 };

    OvuVisitPoints& m_visitor;
};

} // namespace

OvuVisitPoints::OvuVisitPoints() : m_editor(std::make_unique<st_GpPointEditor>(*this)) {}

OvuVisitPoints::~OvuVisitPoints() = default;

// By default every grid cell counts as inside, so nothing is dropped by place.
GridCellAnswer OvuVisitPoints::CheckGridPointCloudRect(int, double, double, double, double) {
    return {GridVisitCheckResult::kInside, GridVisitAccessRequest::kTileThenFiner};
}

void OvuVisitPoints::SetPointUniqueIndex(std::uint64_t index) {
    m_uniqueIndex = index;
    m_uniqueIndexValid = true;
}

} // namespace ovbase
