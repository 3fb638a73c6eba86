/*
 * Decides whether pipes or planes are currently shown with textures; if so, it opens the texture
 * list of each listed project, then passes the frame's modes to the texture manager.
 */
#include "draw/elements/FrameElements.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/elements/OvvTextureManager.h"

#include "ovbase/model/OvmFiles.h"
#include <GL/glew.h>

namespace ovbase {

void PrepareFrameTextures(OvvDrawMethodManager& manager, int viewId, const std::vector<OvmFiles*>& projects,
                          bool operated) {
    const OvvPrimitiveModelDrawMethod* primitives = manager.GetPrimitiveModelDrawMethod();
    // A manager without a primitive draw method counts as showing no textures.
    const bool useTexture = primitives && (primitives->GetPrimitivePipeDisplayType() == PipeDisplayType::Texture ||
                                           primitives->GetPrimitivePlaneDisplayType() == PlaneDisplayType::Texture);
    OvvTextureManager& textures = manager.GetTextureManager();
    if (useTexture) {
        for (OvmFiles* project : projects) {
            if (project)
                textures.OpenTextureListOf(*project);
        }
    }
    // Called with or without textures, after the lists are open.
    textures.PrepareDrawing(viewId, useTexture, manager.IsAllowUseDetailTexture(), operated, manager.IsPrinting(),
                            manager.IsCompleteDrawMode());
}

} // namespace ovbase
