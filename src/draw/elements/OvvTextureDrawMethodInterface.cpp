#include "ovbase/draw/elements/OvvTextureDrawMethodInterface.h"

namespace ovbase {

OvvTextureDrawMethodInterface::OvvTextureDrawMethodInterface(OvvTextureManager* manager) : m_textureManager(manager) {
    // TODO(draw/elements): insert this object into the texture manager's set of texture draw methods
}

OvvTextureDrawMethodInterface::~OvvTextureDrawMethodInterface() {
    // TODO(draw/elements): erase this object from the texture manager's set
}

} // namespace ovbase
