/*
 * Joins the boxes of a view's models and keeps its model set and colour trees in step.
 */
#include "hbx/HbxViewInterface.h"

namespace hbx {

bool HbxViewInterface::HbxCalcMMBox(double box[2][3]) const {
    GBox all;
    for (const HbxModelStatus* model : GetModelsToDraw())
        all.Add(model->GetRootInstance().box);
    // `box` stays untouched when there is nothing to enclose.
    if (all.IsEmpty())
        return false;
    all.CopyTo(box);
    return true;
}

void HbxViewInterface::AddModel(HbxModelStatus* model) {
    m_models.insert(model);
    m_assemblyTree.AddTreeOfModel(model);
}

void HbxViewInterface::RemoveModel(HbxModelStatus* model) {
    m_models.erase(model);
    m_assemblyTree.RemoveTreeOfModel(model);
}

} // namespace hbx
