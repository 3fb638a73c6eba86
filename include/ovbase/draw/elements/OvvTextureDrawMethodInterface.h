#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

class OvvTextureManager;

/// A draw method that holds detail textures, which the texture manager asks to hold fewer or more of them as GPU
/// memory allows. It belongs to the manager's set for as long as it lives; a copy is not registered.
class OVBASE_API OvvTextureDrawMethodInterface {
public:
    explicit OvvTextureDrawMethodInterface(OvvTextureManager* manager);
    OvvTextureDrawMethodInterface(const OvvTextureDrawMethodInterface&) = default;
    OvvTextureDrawMethodInterface& operator=(const OvvTextureDrawMethodInterface&) = default;
    virtual ~OvvTextureDrawMethodInterface();

    virtual void ReduceDetailTextureObject() = 0;
    /// True when detail could still grow.
    virtual bool IncreaceDetailTextureObject() = 0;
    virtual void OnChangeTexturePrintingMode(bool printing) = 0;
    virtual void OnEnteredTextrueCompleteDrawMode() = 0;

    OvvTextureManager* GetTextureManager() const { return m_textureManager; }

private:
    friend class OvvTextureManager;
    /// When the manager ends first.
    void ForgetTextureManager() { m_textureManager = nullptr; }

    OvvTextureManager* m_textureManager;
};

} // namespace ovbase
