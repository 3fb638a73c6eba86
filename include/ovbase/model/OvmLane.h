#pragma once

#include "ovbase/foundation/Export.h"

#include <string>

namespace ovbase {

class OvmFiles;

/// A lane file of a project. Only the project makes and deletes these.
class OVBASE_API OvmLane {
public:
    OvmLane(const OvmLane&) = delete;
    OvmLane& operator=(const OvmLane&) = delete;

    void SetName(const std::wstring& name) { m_name = name; }
    /// The file's name while the lane has none of its own.
    std::wstring GetName() const;
    void SetShow(bool show) { m_show = show; }
    bool IsShow() const { return m_show; }
    void SetUUID(const std::wstring& uuid);
    const std::wstring& GetUUID() const { return m_uuid; }
    const std::wstring& GetBodyUniqKey() const { return m_uuid; }
    void SetFilePath(const std::wstring& path) { m_path = path; }
    const std::wstring& GetFilePath() const { return m_path; }

protected:
    explicit OvmLane(OvmFiles* owner) : m_owner(owner) {}
    virtual ~OvmLane();

private:
    friend class OvmFiles;

    OvmFiles* m_owner;
    std::wstring m_name;
    bool m_show = true;
    std::wstring m_uuid;
    std::wstring m_path;
};

} // namespace ovbase
