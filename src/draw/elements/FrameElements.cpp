#include "draw/elements/FrameElements.h"

#include "draw/FrameView.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/elements/OvvDynamicSensorDrawMethod.h"
#include "ovbase/draw/elements/OvvTextureManager.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"

#include "ovbase/model/OvmFiles.h"
#include <GL/glew.h>

namespace ovbase {

void PrepareFrameTextures(OvvDrawMethodManager& manager, int viewId, const std::vector<OvmFiles*>& projects,
                          bool operated) {
    const OvvPrimitiveModelDrawMethod* primitives = manager.GetPrimitiveModelDrawMethod();
    const bool useTexture = primitives && (primitives->GetPrimitivePipeDisplayType() == PipeDisplayType::Texture ||
                                           primitives->GetPrimitivePlaneDisplayType() == PlaneDisplayType::Texture);
    OvvTextureManager& textures = manager.GetTextureManager();
    if (useTexture) {
        for (OvmFiles* project : projects) {
            if (project->GetTextureListID() < 0 && !project->GetTextureImageFolder().empty() &&
                !project->GetTextureImageMappingFile().empty())
                project->SetTextureListID(textures.OpenTextureImageMappingFile(project->GetTextureImageFolder(),
                                                                               project->GetTextureImageMappingFile()));
        }
    }
    textures.PrepareDrawing(viewId, useTexture, manager.IsAllowUseDetailTexture(), operated, manager.IsPrinting(),
                            manager.IsCompleteDrawMode());
}

bool DrawFrameSensors(FrameView& view) {
    OvvDrawMethodManager& manager = view.manager;
    if (view.IsAborted() || !manager.IsShowDynamicSensor())
        return true;
    OvvDynamicSensorDrawMethod* method = manager.GetDynamicSensorDrawMethod();
    if (!method)
        return Fail("there is no live-sensor draw method");
    manager.UpdateDynamicSensorCurrentTime();
    // A recording plays until every captured sensor has shown its last frame.
    bool allEnded = true;
    for (OvmFiles* project : view.projects) {
        for (OvmDynamicSensor* sensor : project->GetDynamicSensorArray()) {
            if (view.IsAborted())
                break;
            auto* internal = dynamic_cast<OvmDynamicSensorInternal*>(sensor);
            if (!internal || !internal->IsShow())
                continue;
            const ModelviewScope placed = view.Place(internal->GetTotalMatrix());
            bool ended = false;
            internal->SetCurrentFrame(manager.GetDynamicSensorTimeMicroSec(), ended);
            if (internal->GetCurrentDataType() == OvmDynamicSensor::kCapturedData)
                allEnded = allEnded && ended;
            if (!method->Draw(view.viewId, internal, ended))
                LogError("a live sensor could not be drawn");
        }
    }
    if (manager.IsPlayingDynamicSensor() && allEnded)
        manager.SetPlayDynamicSensor(false);
    return true;
}

} // namespace ovbase
