/*
 * Registers a draw method with its texture manager on construction and takes it out on
 * destruction; a null manager skips both, and any other must still be valid when the destructor
 * calls it.
 */
#include "ovbase/draw/elements/OvvTextureDrawMethodInterface.h"

#include "ovbase/draw/elements/OvvTextureManager.h"

namespace ovbase {

OvvTextureDrawMethodInterface::OvvTextureDrawMethodInterface(OvvTextureManager* manager) : m_textureManager(manager) {
    if (m_textureManager)
        m_textureManager->RegisterTextureDrawMethod(this);
}

OvvTextureDrawMethodInterface::~OvvTextureDrawMethodInterface() {
    if (m_textureManager)
        m_textureManager->UnregisterTextureDrawMethod(this);
}

} // namespace ovbase
