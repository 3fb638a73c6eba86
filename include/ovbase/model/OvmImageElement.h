/*
 * Holds the description of one photograph: its file path, size, projection and pose. The setters
 * only store; none of them opens the file, checks a value or announces a change. Position and
 * angles each have a validity flag that starts false, so whoever fills in a pose has to set the
 * flags as well as the values.
 */
#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"

#include <string>

namespace ovbase {

/// A photograph placed in the scene where it was taken. It belongs to whoever supplies it, never to a project.
class OVBASE_API OvmImageElement {
public:
    /// The projection of the image, shown as a pyramid, a cube or a sphere.
    enum ImageType : int { kPlanarImage = 0, kCubeImage = 1, kSphericalImage = 2 };

    /// In pixels.
    static constexpr int ICON_SIZE = 32;

    OvmImageElement() = default;
    OvmImageElement(const OvmImageElement&) = default;
    OvmImageElement& operator=(const OvmImageElement&) = default;
    virtual ~OvmImageElement() = default;

    void SetShow(bool show) { m_show = show; }
    bool IsShow() const { return m_show; }
    void SetName(const std::wstring& name) { m_name = name; }
    const std::wstring& GetName() const { return m_name; }
    void SetUUID(const std::wstring& uuid) { m_uuid = uuid; }
    const std::wstring& GetUUID() const { return m_uuid; }
    void SetFilePath(const std::wstring& path) { m_path = path; }
    const std::wstring& GetFilePath() const { return m_path; }

    void SetImageType(ImageType type) { m_type = type; }
    ImageType GetImageType() const { return m_type; }
    // Height and width are whatever the caller states, not read from the image at the path, and
    // stay 0 until set.
    void SetImageHeight(int pixels) { m_height = pixels; }
    int GetImageHeight() const { return m_height; }
    void SetImageWidth(int pixels) { m_width = pixels; }
    int GetImageWidth() const { return m_width; }

    // Independent of the coordinates: SetPosition does not raise this flag, and lowering it keeps
    // the stored position.
    void SetValidPosition(bool valid) { m_validPosition = valid; }
    bool IsValidPosition() const { return m_validPosition; }
    /// In model coordinates.
    void SetPosition(const OvbCoord3& position) { m_position = position; }
    const OvbCoord3& GetPosition() const { return m_position; }

    // One flag covers roll, pitch and yaw together, so it cannot tell that only some of them are
    // known.
    void SetValidAngle(bool valid) { m_validAngle = valid; }
    bool IsValidAngle() const { return m_validAngle; }
    // Angles are kept as given, without wrapping: 370 reads back as 370, not 10.
    void SetRoll(double degrees) { m_roll = degrees; }
    double GetRoll() const { return m_roll; }
    void SetPitch(double degrees) { m_pitch = degrees; }
    double GetPitch() const { return m_pitch; }
    void SetYaw(double degrees) { m_yaw = degrees; }
    double GetYaw() const { return m_yaw; }

private:
    bool m_show = true;
    std::wstring m_name;
    std::wstring m_uuid;
    std::wstring m_path;
    ImageType m_type = kPlanarImage;
    int m_height = 0;
    int m_width = 0;
    bool m_validPosition = false;
    OvbCoord3 m_position;
    bool m_validAngle = false;
    double m_roll = 0.0;
    double m_pitch = 0.0;
    double m_yaw = 0.0;
};

} // namespace ovbase
