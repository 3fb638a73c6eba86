#pragma once

#include "PocFormat.h"
#include "platform/MappedFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace wql::detail {

/// The layer of each point, from a cloud's side file. It is mapped until the first edit and in memory from then on.
class LayerFile {
public:
    using Counts = std::array<std::int64_t, 256>;
    static constexpr std::size_t kHeaderBytes = 32 + sizeof(Counts);

    static std::string PathBeside(const std::string& cloudPath) { return cloudPath + "_layer"; }
    /// Where the writer keeps the layers until their cloud is in place.
    static std::string PendingPathBeside(const std::string& cloudPath) { return PathBeside(cloudPath) + ".new"; }
    static std::string HeaderBytes(const Header& cloud, const Counts& counts);

    /// Looks beside `cloudPath`, then beside `orgFileName`. Without a side file every point is in layer 0.
    /// False when the file beside `cloudPath` is damaged or another cloud's, and no other will do.
    bool Open(const Header& cloud, const std::string& cloudPath, const std::string& orgFileName);

    /// Never null once open; moves at the first edit.
    const std::uint8_t* Data() const;
    void Set(std::uint64_t index, std::uint8_t layer);

    const Counts& GetCounts() const { return m_counts; }
    bool AreCountsValid() const { return m_countsValid; }
    void UpdateCounts();

    /// Does nothing without edits.
    bool Store(const Header& cloud);

    void ReleasePages() const { m_mapping.ReleasePages(); }

private:
    bool Map(const Header& cloud, const std::string& path);

    std::string m_path;
    std::uint64_t m_pointNum = 0;
    platform::MappedFile m_mapping;
    std::vector<std::uint8_t> m_inMemory;
    Counts m_counts{};
    bool m_countsValid = true;
    bool m_edited = false;
};

} // namespace wql::detail
