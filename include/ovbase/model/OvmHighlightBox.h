/*
 * Keeps copies of a tree object's key, body type, total matrix and own box, so that the mark holds
 * no pointer to the object. Moving the object later leaves the matrix here as it was, and a new
 * mark has to be made or assigned to follow it. Only the show flag has a setter.
 */
#pragma once

#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/OvmBody.h"

#include <string>
#include <utility>

namespace ovbase {

/// Marks one object of the instance tree for highlighting.
class OVBASE_API OvmHighlightBox {
public:
    OvmHighlightBox(bool showElement, std::wstring bodyKey, OvmBody::BODY_TYPE bodyType, const OvbMatrix4& matrix,
                    const OvbBox& box)
        : m_showElement(showElement),
          m_bodyKey(std::move(bodyKey)),
          m_bodyType(bodyType),
          m_matrix(matrix),
          m_box(box) {}
    // Declaring the copy operations and the destructor leaves the class without move operations,
    // so std::move on a mark still copies its key.
    OvmHighlightBox(const OvmHighlightBox&) = default;
    OvmHighlightBox& operator=(const OvmHighlightBox&) = default;
    virtual ~OvmHighlightBox() = default;

    bool IsShowCorrespondedElement() const { return m_showElement; }
    void SetShowCorrespondedElement(bool show) { m_showElement = show; }
    const std::wstring& GetCorrespondedElementBodyUniqKey() const { return m_bodyKey; }
    OvmBody::BODY_TYPE GetCorrespondedElementBodyType() const { return m_bodyType; }
    /// The object's total matrix.
    const OvbMatrix4& GetMatrix() const { return m_matrix; }
    /// In the object's own coordinates.
    const OvbBox& GetBox() const { return m_box; }

private:
    bool m_showElement;
    std::wstring m_bodyKey;
    OvmBody::BODY_TYPE m_bodyType;
    OvbMatrix4 m_matrix;
    OvbBox m_box;
};

} // namespace ovbase
