#pragma once

#include "model/KeyIndex.h"

#include <atomic>
#include <string>
#include <vector>

namespace ovbase {

class OvmFiles;

/// Resolves the keys by which a project's tree refers to its nodes and objects. It is rebuilt only while nobody reads
/// it, and all readers are on one thread at a time.
class InstTreeMapping {
public:
    /// From any thread.
    void SetDirty() { m_dirty = true; }
    bool IsDirty() const { return m_dirty; }

    /// The first reader rebuilds a dirty mapping, and with it the groups' child lists and the bodies' indices.
    void BeginReading(const OvmFiles& files);
    void EndReading();

    const std::vector<std::wstring>& GetTopKeys() const { return m_topKeys; }
    /// -1 when no instance places a child with this key.
    int FindInst(const std::wstring& childKey) const;

private:
    void UpdateInstTreeMapping(const OvmFiles& files);

    std::atomic<bool> m_dirty = true;
    int m_readers = 0;
    std::vector<std::wstring> m_topKeys;
    KeyIndex m_instByChildKey;
};

} // namespace ovbase
