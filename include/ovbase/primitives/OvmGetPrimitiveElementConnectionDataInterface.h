#pragma once

#include "ovbase/foundation/Export.h"

#include <cstdint>
#include <map>

namespace ovbase {

class OvmPrimitiveElementData;

/// Element data by element id.
using OvmPrimitiveElementDataMap = std::map<std::int32_t, const OvmPrimitiveElementData*>;

/// All that geometry data knows of the element that embeds it, and through it of the group tree and the model.
class OVBASE_API OvmGetPrimitiveElementConnectionDataInterface {
public:
    virtual ~OvmGetPrimitiveElementConnectionDataInterface() = default;

    virtual int GetNumElementOfBelongingGroup() const = 0;
    virtual bool IsShowBelongingGroup() const = 0;
    virtual bool IsSetGroupColor() const = 0;
    virtual bool GetGroupColor(unsigned char& red, unsigned char& green, unsigned char& blue) const = 0;
    /// The elements that a connection id of this one can refer to.
    virtual const OvmPrimitiveElementDataMap& GetMapIDToElementData() const = 0;
    /// Tick (ms) at which a texture of the model last changed.
    virtual std::uint32_t GetTextureModeDrawingColorInvalidateTime() const = 0;
    virtual bool IsAssembledPlanes() const = 0;
    virtual bool GetPipingGroupSize(int& count, float& minSize, float& maxSize) const = 0;

    virtual void OnChangedPrimitiveElementShape() = 0;
    virtual void OnChangedPrimitiveElementDetailTextureShape() = 0;
    virtual void OnChangedPrimitiveElementTextureColor() = 0;
};

} // namespace ovbase
