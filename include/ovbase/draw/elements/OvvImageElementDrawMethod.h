#pragma once

#include "ovbase/foundation/Export.h"

#include <cstdint>
#include <vector>

namespace ovbase {

class OvmImageElement;
class OvvDrawMethodManager;

/// Draws an image placed in a project: an icon at its position on the screen and, in the model, a translucent
/// pyramid, cube or sphere that stands for the picture, turned by its pitch and yaw. The host calls it for each image
/// element and view; the frame does not.
class OVBASE_API OvvImageElementDrawMethod {
public:
    /// The icon is loaded here, once.
    explicit OvvImageElementDrawMethod(OvvDrawMethodManager* manager);
    OvvImageElementDrawMethod(const OvvImageElementDrawMethod&) = default;
    OvvImageElementDrawMethod& operator=(const OvvImageElementDrawMethod&) = default;
    virtual ~OvvImageElementDrawMethod() = default;

    /// False only without an element. Call with the view's context current and its matrices loaded.
    virtual bool Draw(const OvmImageElement* element, int viewId, bool highlight);

    /// 0 while there is no icon.
    long GetIconWidth() const { return m_iconWidth; }
    long GetIconHeight() const { return m_iconHeight; }

private:
    void DrawFrame(const OvmImageElement& element) const;

    OvvDrawMethodManager* m_manager;
    std::vector<std::uint8_t> m_icon;            ///< RGBA rows, bottom row first, as glDrawPixels takes them.
    std::vector<std::uint8_t> m_highlightedIcon; ///< The same, lightened.
    long m_iconHeight = 0;
    long m_iconWidth = 0;
};

} // namespace ovbase
