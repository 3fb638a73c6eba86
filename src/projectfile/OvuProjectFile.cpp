/*
 * Holds the XML names of the primitive-model section and of the attribute that marks it as not
 * exported.
 */
#include "ovbase/projectfile/OvuProjectFile.h"

namespace ovbase {

OvuProjectFile::OvuProjectFile() = default;
OvuProjectFile::~OvuProjectFile() = default;

std::wstring OvuProjectFile::GetXmlPrimitiveModelElemName() {
    return L"primitivemodels";
}

std::wstring OvuProjectFile::GetXmlPrimitiveModelExistButNotExportedAttrName() {
    return L"exist_but_not_exported";
}

} // namespace ovbase
