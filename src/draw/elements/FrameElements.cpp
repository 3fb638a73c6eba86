#include "draw/elements/FrameElements.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/elements/OvvTextureManager.h"

#include "ovbase/model/OvmFiles.h"
#include <GL/glew.h>

namespace ovbase {

void PrepareFrameTextures(OvvDrawMethodManager& manager, int viewId, const std::vector<OvmFiles*>& projects,
                          bool viewOperating) {
    OvvPrimitiveModelDrawMethod& primitives = *manager.GetPrimitiveModelDrawMethod();
    const bool planes =
        manager.IsShowPrimitivePlane() && primitives.GetPrimitivePlaneDisplayType() == PlaneDisplayType::Texture;
    const bool pipes =
        manager.IsShowPrimitivePipe() && primitives.GetPrimitivePipeDisplayType() == PipeDisplayType::Texture;
    const bool useTexture = planes || pipes;
    OvvTextureManager& textures = manager.GetTextureManager();
    if (useTexture) {
        for (OvmFiles* project : projects) {
            if (project->GetTextureListID() < 0 && !project->GetTextureImageFolder().empty())
                project->SetTextureListID(textures.OpenTextureImageMappingFile(project->GetTextureImageFolder(),
                                                                               project->GetTextureImageMappingFile()));
        }
    }
    textures.PrepareDrawing(viewId, useTexture, useTexture && manager.IsAllowUseDetailTexture(), viewOperating,
                            manager.IsPrinting(), manager.IsCompleteDrawMode());
    primitives.PrepareDrawing();
}

} // namespace ovbase
