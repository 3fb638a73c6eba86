#pragma once

#include "ovbase/draw/elements/OvvTextureList.h"

#include <cstdint>
#include <string>

namespace ovbase {

/// What reading an index file tells, record by record; answering false ends the reading with failure.
class OVBASE_API OvvTextureList::TextureImageMappingFileReader {
public:
    virtual ~TextureImageMappingFileReader() = default;
    virtual bool CheckVersion(std::uint32_t version) = 0;
    virtual bool Initialize(std::uint32_t slotCount, std::uint32_t recordCount) = 0;
    virtual bool AddTextureInfo(std::uint64_t index, const std::wstring& fileName, bool hasSimple, bool hasDetail) = 0;
};

} // namespace ovbase
