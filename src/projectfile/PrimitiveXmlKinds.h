#pragma once

#include "projectfile/ProjectXml.h"

namespace ovbase {
class OvmPrimitiveElement;
}

// The children that follow the envelope of an "Element" or "Member", kind by kind.
namespace ovbase::primitivexml {

/// "%.15g", as every coordinate, direction and colour byte in an attribute is written.
void SetNumberAttribute(xercesc::DOMElement& element, std::wstring_view name, double value);

/// Appends the kind's children in their order; nothing for a kind without a table.
void WriteKindData(const OvmPrimitiveElement& element, xercesc::DOMElement& target);
/// Applies one child to the element. False when the element's kind has no child of that name.
bool ReadKindData(OvmPrimitiveElement& element, const xercesc::DOMElement& child);

} // namespace ovbase::primitivexml
