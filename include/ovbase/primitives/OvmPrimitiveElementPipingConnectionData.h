#pragma once

#include "ovbase/primitives/OvmPrimitiveElementSolid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ovbase {

/// Data of a fitting: any piping kind but the cylinder.
class OVBASE_API OvmPrimitiveElementPipingConnectionData : public OvmPrimitiveElementSolidData {
public:
    using OvmPrimitiveElementSolidData::OvmPrimitiveElementSolidData;

    /// Fittings have no textures and borrow a colour (0 to 1) from the near edge of a neighbour's texture. It is kept
    /// until a texture of the model changes. False when no neighbour has one.
    bool GetTextureModeDrawingColor(const OvvTextureList* list, float color[3]) const;

protected:
    /// May hold -1.
    virtual void GetConnectionElementID(std::vector<std::int32_t>& ids) const = 0;

private:
    using Color = std::array<float, 3>;

    bool IsTextureModeColorStale() const;
    std::optional<Color> FindNeighbourColor(const OvvTextureList& list) const;

    mutable std::uint32_t m_colorTime = 0;
    mutable std::optional<Color> m_color;
};

/// A fitting that a pipe run passes through.
class OVBASE_API OvmPrimitiveElementInlineFittingData : public OvmPrimitiveElementPipingConnectionData,
                                                        public OvmPrimitiveConnectionPair {
public:
    using OvmPrimitiveElementPipingConnectionData::OvmPrimitiveElementPipingConnectionData;

protected:
    void GetConnectionElementID(std::vector<std::int32_t>& ids) const override {
        ids = {GetConnection1(), GetConnection2()};
    }
};

} // namespace ovbase
