#include "ovbase/draw/elements/OvvTextureList.h"

#include "ovbase/draw/elements/OvvTextureListMappingFileReader.h"
#include "ovbase/draw/elements/OvvTextureListTextureInfo.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <string>

namespace ovbase {
namespace {

// The index file, little-endian: version, slot count, record count, then per record the index, the name's length in
// UTF-16 code units with its terminating zero, the name and the flags.
constexpr std::uint32_t kIndexFileVersion = 1;
constexpr std::uint32_t kHasSimpleImage = 1;
constexpr std::uint32_t kHasDetailImage = 2;
/// No project has more textures; a larger count is damage.
constexpr std::uint32_t kMaxSlots = 1 << 20;
constexpr std::uint64_t kMaxIndexFileBytes = std::uint64_t{1} << 30;

} // namespace

/// Fills a list from its index file. Names that would lead out of the texture folder are refused.
class OvvTextureList::LC_MappingFileLoader : public TextureImageMappingFileReader {
public:
    explicit LC_MappingFileLoader(OvvTextureList& list) : m_list(list) {}

    bool CheckVersion(std::uint32_t) override { return true; }

    bool Initialize(std::uint32_t slotCount, std::uint32_t) override {
        if (slotCount > kMaxSlots)
            return Fail("the texture index has too many slots");
        m_list.m_entries.resize(slotCount);
        return true;
    }

    bool AddTextureInfo(std::uint64_t index, const std::wstring& fileName, bool hasSimple, bool hasDetail) override {
        if (index >= m_list.m_entries.size())
            return true;
        if (!platform::IsPlainName(fileName)) {
            LogError("a texture image name leads out of the texture folder");
            return true;
        }
        if (m_list.m_entries[index]) {
            LogError("the texture index lists an entry twice");
            return true;
        }
        m_list.m_entries[index] = std::make_unique<TextureInfo>(&m_list, index, fileName, hasSimple, hasDetail);
        return true;
    }

private:
    OvvTextureList& m_list;
};

bool OvvTextureList::ReadTextureImageMappingFile(const std::wstring& path, TextureImageMappingFileReader& reader) {
    const platform::Reading reading = platform::ReadWholeFile(path, kMaxIndexFileBytes);
    const std::optional<std::string>& bytes = reading.bytes;
    if (!bytes) {
        // A folder without textures has no index; one that is there and cannot be read leaves the list empty.
        if (!reading.Absent())
            LogWarning("cannot read the texture index " + platform::ToUtf8(path) + ": " +
                       platform::ErrorText(reading.error));
        return false;
    }
    platform::ByteReader in(*bytes);
    const auto version = in.Read<std::uint32_t>();
    if (!in.Ok() || version != kIndexFileVersion || !reader.CheckVersion(version))
        return false;
    const auto slotCount = in.Read<std::uint32_t>();
    const auto recordCount = in.Read<std::uint32_t>();
    if (!in.Ok() || !reader.Initialize(slotCount, recordCount))
        return false;
    // A count larger than the file holds only means that the file was cut: the complete records before the cut stay.
    for (std::uint32_t record = 0; record < recordCount; ++record) {
        const auto index = in.Read<std::uint32_t>();
        const auto length = in.Read<std::uint32_t>();
        const std::string_view name = in.ReadText(std::uint64_t{length} * 2);
        const auto flags = in.Read<std::uint32_t>();
        if (!in.Ok()) {
            LogWarning("the texture index " + platform::ToUtf8(path) + " ends after " + std::to_string(record) +
                       " of its " + std::to_string(recordCount) + " records");
            return false;
        }
        std::wstring fileName = platform::FromUtf16LeBytes(name);
        if (const std::size_t zero = fileName.find(L'\0'); zero != std::wstring::npos)
            fileName.resize(zero);
        if (!reader.AddTextureInfo(index, fileName, flags & kHasSimpleImage, flags & kHasDetailImage))
            return false;
    }
    return true;
}

bool OvvTextureList::LoadTextureImageMappingFile(const std::wstring& path) {
    ClearList();
    LC_MappingFileLoader loader(*this);
    const bool read = ReadTextureImageMappingFile(path, loader);
    m_simpleTexturesPending = true;
    return read;
}

bool OvvTextureList::SaveTextureImageMappingFile(const std::wstring& path,
                                                 const std::set<std::uint64_t>& indices) const {
    platform::ByteWriter records;
    std::uint32_t recordCount = 0;
    for (const std::uint64_t index : indices) {
        if (index >= m_entries.size() || !m_entries[index])
            continue;
        const TextureInfo& entry = *m_entries[index];
        const std::string name = platform::ToUtf16LeBytes(entry.GetTextureImageFileName()) + std::string(2, '\0');
        records.Write<std::uint32_t>(static_cast<std::uint32_t>(index));
        records.Write<std::uint32_t>(static_cast<std::uint32_t>(name.size() / 2));
        records.WriteText(name);
        records.Write<std::uint32_t>((entry.IsExistImage(TEXTURE_QUALITY_SIMPLE) ? kHasSimpleImage : 0) |
                                     (entry.IsExistImage(TEXTURE_QUALITY_DETAIL) ? kHasDetailImage : 0));
        ++recordCount;
    }
    platform::ByteWriter header;
    header.Write<std::uint32_t>(kIndexFileVersion);
    header.Write<std::uint32_t>(static_cast<std::uint32_t>(m_entries.size()));
    header.Write<std::uint32_t>(recordCount);
    return platform::ReplaceFile(path, header.Bytes() + records.Bytes()) || Fail("the texture index cannot be written");
}

} // namespace ovbase
