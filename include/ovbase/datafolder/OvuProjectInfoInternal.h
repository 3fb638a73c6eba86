#pragma once

#include "ovbase/foundation/Export.h"

#include <string>

namespace ovbase {

/// A project's lasting identity, kept in "Revision/ProjectInfo.xml" of its folder.
class OVBASE_API OvuProjectInfoInternal {
public:
    /// `path` is the project folder or a file in it. Without a Revision folder the object stays empty and writes
    /// nothing.
    explicit OvuProjectInfoInternal(const std::wstring& path);
    OvuProjectInfoInternal(const OvuProjectInfoInternal&) = default;
    OvuProjectInfoInternal& operator=(const OvuProjectInfoInternal&) = default;
    virtual ~OvuProjectInfoInternal();

    static std::wstring GetProjectInfoFileLocationFolder(const std::wstring& projectFolder);

    /// Reads both UUIDs again. False when there is no readable project info file.
    bool ReadProjectInfo();

    /// A project that has no UUID yet is given one here. Empty when that cannot be stored.
    const std::wstring& GetProjectUUID() const;

    /// The project that this one was derived from; may be empty.
    const std::wstring& GetParentProjectUUID() const { return m_parentProjectUuid; }
    bool SetParentProjectUUID(const std::wstring& uuid);

protected:
    /// Sets one value and keeps the rest of the file, while no other process changes it. The file is replaced whole or
    /// not at all.
    static bool ReWriteProjectInfo(const std::wstring& file, const std::wstring& group, const std::wstring& key,
                                   const std::wstring& value);

private:
    std::wstring m_infoFilePath;
    mutable std::wstring m_projectUuid;
    std::wstring m_parentProjectUuid;
};

} // namespace ovbase
