#pragma once

#include "projectfile/ProjectXml.h"

namespace ovbase {
class OvmPrimitiveElement;
class OvmPrimitiveElementPlane;
} // namespace ovbase

// The children that follow the envelope of an "Element" or "Member", kind by kind.
namespace ovbase::primitivexml {

/// "%.15g", as every coordinate, direction and colour byte in an attribute is written.
void SetNumberAttribute(xercesc::DOMElement& element, std::wstring_view name, double value);

/// Appends the kind's children in their order; nothing for a kind without a table.
void WriteKindData(const OvmPrimitiveElement& element, xercesc::DOMElement& target);
/// Applies one child to the element. False when the element's kind has no child of that name.
bool ReadKindData(OvmPrimitiveElement& element, const xercesc::DOMElement& child);

/// A plane's outline, neighbours and texture tiles. The reader takes the whole "Element", since its loops replace the
/// plane's only once all of them are read.
void WritePlaneData(const OvmPrimitiveElementPlane& plane, xercesc::DOMElement& target);
void ReadPlaneElementChildren(OvmPrimitiveElementPlane& plane, const xercesc::DOMElement& element);

} // namespace ovbase::primitivexml
