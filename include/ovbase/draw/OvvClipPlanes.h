#pragma once

#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <array>

namespace ovbase {

/// The section of one view: six half-spaces in model coordinates, of which the enabled ones cut. In box mode they are
/// the faces of a placed box, in the order min x, max x, min y, max y, min z, max z, each moved 0.001 mm outwards.
///
/// A plain value whose const operations write nothing, so any number of threads may test against it.
class OVBASE_API OvvClipPlanes {
public:
    /// Kept for the host.
    enum class FocusSectionType : int { Front = 0, Top = 1 };

    static constexpr int kPlaneCount = 6;

    OvvClipPlanes() = default;
    /// Restores a stored state. What is marked stale is derived afresh from the box and the matrix.
    OvvClipPlanes(const bool enabled[kPlaneCount], bool boxType, FocusSectionType focus, const OvbBox& box,
                  const OvbMatrix4& matrix, bool inverseStale, const OvbMatrix4& inverse, bool equationsStale,
                  const double equations[4 * kPlaneCount]);
    OvvClipPlanes(const OvvClipPlanes&) = default;
    OvvClipPlanes& operator=(const OvvClipPlanes&) = default;
    virtual ~OvvClipPlanes() = default;

    /// Kept for the host; no test looks at it.
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    FocusSectionType GetFocusSectionType() const { return m_focus; }
    void SetFocusSectionType(FocusSectionType focus) { m_focus = focus; }

    /// An index outside 0 to 5 is logged and changes nothing.
    void SetEnabledPlane(int index, bool enabled);
    bool IsEnabledPlane(int index) const;
    void SetEnabledPlaneAll(bool enabled) { m_enabled.fill(enabled); }
    bool IsEnabledAtLeastOne() const;
    bool IsEnabledAll() const;

    /// Keeps the points with a x + b y + c z + d >= 0. Leaves box mode; the other planes stay where they are.
    void SetPlane(int index, double a, double b, double c, double d);
    void GetPlane(int index, double equation[4]) const;

    /// Enters box mode; `matrix` places the box in the model. Which planes are enabled does not change.
    void SetAllPlanesByBox(const OvbBox& box, const OvbMatrix4& matrix);
    bool IsBoxType() const { return m_boxType; }
    const OvbBox& GetBox() const { return m_box; }
    const OvbMatrix4& GetMatrix() const { return m_matrix; }
    const OvbMatrix4& GetMatrixInv() const { return m_inverse; }

    /// Whether the tests below compare with the box in its own frame rather than with the planes in the model.
    bool IsClosedBox() const { return m_boxType && IsEnabledAll(); }

    /// Sets OpenGL's planes 0 to 5 under the current model-view matrix, for a model drawn at `scale`.
    void SetupGLClipPlane(double scale) const;

    /// Whether a model point is kept.
    bool IsInterference(const OvbCoord3& point, double tolerance = 0) const;
    bool IsInterference(const OvbMatrix4& toModel, const float point[3]) const;

    /// The same for what is already in the box's frame when IsClosedBox, and in the model otherwise.
    bool IsInterferenceWithoutMatrix(const OvbCoord3& point, double tolerance = 0) const;
    bool IsInterferenceWithoutMatrix(const OvbBox& box) const;

    /// False only when nothing of a placed box (minimum, maximum) is kept.
    bool MayInterference(const OvbMatrix4& toModel, const float box[2][3]) const;

    /// For walking down a tree: `status` starts zeroed, and records the planes that keep all (1) or none (-1) of a box.
    bool MayInterference(int status[kPlaneCount], const OvbMatrix4& toModel, const float box[2][3]) const;

private:
    void UpdateInverse();
    void UpdatePlaneCoefficient();

    bool m_active = false;
    bool m_boxType = false;
    FocusSectionType m_focus = FocusSectionType::Front;
    std::array<bool, kPlaneCount> m_enabled{};
    std::array<std::array<double, 4>, kPlaneCount> m_equations{};
    OvbBox m_box;
    OvbMatrix4 m_matrix;
    OvbMatrix4 m_inverse;
};

} // namespace ovbase
