#pragma once

#include "ovbase/online/OvuExternalElementCustomizer.h"

#include <vector>

namespace ovbase {

class OvmImageElement;

/// A customizer of external images (structure 1), 100 a chunk; the host fills the images of each chunk.
class OVBASE_API OvuExternalImageCustomizer : public OvuExternalElementCustomizer {
public:
    class OVBASE_API BlockDataForImage : public BlockData {
    public:
        ~BlockDataForImage() override;
        bool Allocate(int count) override;
        bool Clear() override;
        bool Draw(OvvDrawMethodManager* manager, int view) override;
        /// Shows or hides the image whose UUID is `name`; false when the chunk has none.
        bool SetVisible(const std::wstring& name, bool visible) override;

        std::vector<OvmImageElement*> m_images;
    };

    long OnGetBlockExternalElementSize() override { return 100; }
    void SetUpBlockDataArray(int count, std::vector<BlockData*>& blocks) override;
    int OnGetGridStructureIndex() override { return 1; }
};

} // namespace ovbase
