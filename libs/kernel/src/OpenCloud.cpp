/*
 * Opens a cloud in steps that each rely on the one before: resolve a link, map the file, check the
 * header, then read nodes, names and layers. Names, attributes and columns are views into the
 * mapping, so they last only as long as it does. Afterwards the struct counts the nodes in use, so
 * that mapped pages can be released when a limit is passed.
 */
#include "OpenCloud.h"

#include "LinkFile.h"
#include "NodeTable.h"

namespace wql::detail {

WqmPointCloud::ReOpenStatus OpenCloud::Open(const std::string& cloudPath) {
    path = cloudPath;
    const auto uuid = ReadLinkUuid(path);
    const std::string target = uuid ? PathInVault(*uuid) : path;
    const platform::File file(target, platform::File::Mode::Read);
    if (!file)
        return uuid ? WqmPointCloud::kReOpenBrokenLink : WqmPointCloud::kReOpenUnreadable;
    // Absolute, so that StoreOrgFileName still finds the file after a change of the working
    // directory.
    filePath = platform::AbsolutePath(target).string();
    mapping = platform::MappedFile(file);

    const auto stored = Header::Read(platform::ByteReader(mapping.Bytes()));
    // Asked before Fits, as a newer format may well break this version's layout rules without
    // being damaged.
    if (stored && stored->version > kFormatVersion)
        return WqmPointCloud::kReOpenNewerVersion;
    if (!stored || stored->version != kFormatVersion || !stored->Fits(mapping.Bytes().size()))
        return WqmPointCloud::kReOpenDamaged;
    header = *stored;
    nodes = NodeTable::Read(header, mapping.Bytes());
    if (nodes.empty() || !ReadNames())
        return WqmPointCloud::kReOpenDamaged;

    // Atomics cannot be moved, so the flags are made in one go once the number of nodes is final.
    activeNodes = std::vector<std::atomic<bool>>(nodes.size());
    orgFileName = StoredOrgFileName();
    // Layers are sought beside the path the caller gave, so those of a linked cloud lie beside the
    // link, not in the vault.
    if (header.schema.useLayer && !layers.Open(header, platform::AbsolutePath(path).string(), orgFileName))
        return WqmPointCloud::kReOpenDamagedLayerFile;
    return WqmPointCloud::kReOpenSucceeded;
}

bool OpenCloud::ReadNames() {
    platform::ByteReader reader(mapping.Bytes().subspan(header.namesOffset));
    const auto readName = [&reader] { return reader.ReadText(reader.Read<std::uint32_t>()); };
    for (std::size_t column = kFirstData; column < header.schema.ColumnNum(); ++column) {
        dataNames.push_back(readName());
        dataColumns.push_back(ColumnOf<std::int32_t>(column));
    }
    while (reader.Ok() && reader.Remaining() > 0) {
        const std::string_view name = readName();
        // If a name occurs twice, the later value wins.
        attributes[name] = reader.ReadBytes(reader.Read<std::uint64_t>());
    }
    return reader.Ok();
}

std::string_view OpenCloud::StoredOrgFileName() const {
    const std::string_view slot(At<char>(kOrgFileNameOffset), kOrgFileNameBytes);
    return slot.substr(0, slot.find('\0'));
}

bool OpenCloud::StoreOrgFileName() {
    if (orgFileName == StoredOrgFileName())
        return true;
    if (readOnly || orgFileName.size() > kOrgFileNameBytes)
        return false;

    // The file may be far too large to write anew, and no content of this slot can keep it from opening.
    std::string slot = orgFileName;
    // The zeros overwrite what is left of a longer old name. A name that fills the slot has no
    // terminator, which StoredOrgFileName allows for.
    slot.resize(kOrgFileNameBytes);
    platform::File file(filePath, platform::File::Mode::ReadWrite);
    return file && file.Size() == header.fileSize && file.WriteAt(kOrgFileNameOffset, slot.data(), slot.size()) &&
           file.Sync();
}

// `node` must be an element of `nodes`, as its flag is found by its position there. A new node
// needs room for itself: with limit 3 and three active, ReleaseIfOver(2) clears all three and the
// count restarts at 1. A limit of 0 or less releases nothing.
void OpenCloud::Activate(const WqmGpMosptNode& node, int limit) {
    std::atomic<bool>& active = activeNodes[&node - nodes.data()];
    if (limit > 0)
        ReleaseIfOver(active ? limit : limit - 1);
    if (!active.exchange(true))
        ++activeNodeNum;
}

void OpenCloud::ReleaseIfOver(int limit) {
    if (activeNodeNum <= limit)
        return;
    for (std::atomic<bool>& active : activeNodes) {
        // The cheap load skips idle nodes; the exchange lets just one of several threads count a
        // node down.
        if (active.load(std::memory_order_relaxed) && active.exchange(false))
            --activeNodeNum;
    }
    mapping.ReleasePages();
    layers.ReleasePages();
}

} // namespace wql::detail
