#include "LayerFile.h"

#include <algorithm>

namespace wql::detail {
namespace {

constexpr std::string_view kMagic = "ORVNLYR\n";

/// What a side file of this cloud begins with.
std::string Identity(const Header& cloud) {
    platform::ByteWriter writer;
    writer.WriteText(kMagic);
    writer.Write<std::uint32_t>(kFormatVersion);
    writer.Write<std::uint32_t>(0);
    writer.Write<std::uint64_t>(cloud.pointNum);
    writer.Write<std::uint64_t>(cloud.fingerprint);
    return writer.Bytes();
}

bool AddUpTo(const LayerFile::Counts& counts, std::uint64_t total) {
    for (const std::int64_t count : counts) {
        if (static_cast<std::uint64_t>(count) > total)
            return false;
        total -= count;
    }
    return total == 0;
}

} // namespace

std::string LayerFile::HeaderBytes(const Header& cloud, const Counts& counts) {
    platform::ByteWriter writer;
    writer.WriteText(Identity(cloud));
    writer.WriteArray<std::int64_t>(counts);
    return writer.Bytes();
}

bool LayerFile::Open(const Header& cloud, const std::string& cloudPath, const std::string& orgFileName) {
    m_pointNum = cloud.pointNum;
    m_path = PathBeside(cloudPath);
    if (Map(cloud, m_path) || Map(cloud, PendingPathBeside(cloudPath)))
        return true;
    // Layers begun afresh would replace the file at the next store, so they are begun only where the system says that
    // there is none. A file that is there and will not do is damaged; one that cannot be looked at, the waiting one's
    // too, may be whole.
    if (!platform::Look(m_path).Absent() || platform::Look(PendingPathBeside(cloudPath)).Unknown())
        return false;

    // The name comes out of the file, so it is followed only to layers that prove to be this cloud's. Layers begun
    // here instead would be stored beside the cloud and hide those for good.
    if (!orgFileName.empty()) {
        if (Map(cloud, PathBeside(orgFileName))) {
            m_path = PathBeside(orgFileName);
            return true;
        }
        if (platform::Look(PathBeside(orgFileName)).Unknown())
            return false;
    }
    m_inMemory.resize(std::max<std::uint64_t>(m_pointNum, 1));
    m_counts = {static_cast<std::int64_t>(m_pointNum)};
    return true;
}

bool LayerFile::Map(const Header& cloud, const std::string& path) {
    platform::MappedFile mapping{platform::SystemPath(path)};
    platform::ByteReader reader(mapping.Bytes());
    const std::string identity = Identity(cloud);
    if (reader.ReadText(identity.size()) != identity)
        return false;
    for (std::int64_t& count : m_counts)
        count = reader.Read<std::int64_t>();
    if (!reader.Ok() || reader.Remaining() != m_pointNum || !AddUpTo(m_counts, m_pointNum))
        return false;
    m_mapping = std::move(mapping);
    return true;
}

const std::uint8_t* LayerFile::Data() const {
    if (!m_inMemory.empty())
        return m_inMemory.data();
    return reinterpret_cast<const std::uint8_t*>(m_mapping.Bytes().data() + kHeaderBytes);
}

void LayerFile::Set(std::uint64_t index, std::uint8_t layer) {
    if (m_inMemory.empty()) {
        m_inMemory.assign(Data(), Data() + m_pointNum);
        m_mapping = {};
    }
    m_inMemory[index] = layer;
    m_countsValid = false;
    m_edited = true;
}

void LayerFile::UpdateCounts() {
    if (m_countsValid)
        return;
    m_counts = {};
    for (const std::uint8_t layer : std::span(Data(), m_pointNum))
        ++m_counts[layer];
    m_countsValid = true;
}

bool LayerFile::Store(const Header& cloud) {
    if (!m_edited)
        return true;
    UpdateCounts();
    m_edited = !platform::ReplaceFile(m_path, [&](platform::File& file) {
        return file.Append(HeaderBytes(cloud, m_counts)) && file.Append(Data(), m_pointNum);
    });
    return !m_edited;
}

} // namespace wql::detail
