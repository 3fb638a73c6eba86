#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

class OvmRefModel;
class OvvDrawMethodManager;

/// Draws the box of a reference model, green faces with blue edges, with the current matrices. The model's own
/// geometry is drawn by the CAD library. Changes colour and leaves it so.
class OVBASE_API OvvRefModelDrawMethod {
public:
    explicit OvvRefModelDrawMethod(OvvDrawMethodManager* manager) : m_manager(manager) {}
    virtual ~OvvRefModelDrawMethod() = default;

    OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }
    /// Opens the model first when it is not open. False without a model or a box.
    bool Draw(OvmRefModel* model);

private:
    OvvDrawMethodManager* m_manager;
};

} // namespace ovbase
