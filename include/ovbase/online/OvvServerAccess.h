#pragma once

#include "ovbase/foundation/Export.h"

#include <atomic>
#include <string>

namespace ovbase {

class OvbMatrix4;

/// The connection to the view server, through the client module. Its finalisation runs when the environment
/// finalises and at process exit.
class OVBASE_API OvvServerAccess {
public:
    enum Status : int {
        Status_None = 0,      ///< No Connect yet.
        Status_Connected = 1, ///< Connect has run; what the module made of it is its own.
    };

    static OvvServerAccess& GetInstance();

    OvvServerAccess(const OvvServerAccess&) = delete;
    OvvServerAccess& operator=(const OvvServerAccess&) = delete;
    virtual ~OvvServerAccess();

    /// Ends the module's previous connection and starts a new one; true even without a module. False only while
    /// another Connect is under way.
    bool Connect(const std::wstring& address);
    Status GetStatus() const { return m_status; }

    /// Only `second` goes to the server; `first` is taken for the older form of the call.
    void UpdateModelviewMatrix(const OvbMatrix4& first, const OvbMatrix4& second);

private:
    OvvServerAccess() = default;
    void Clear();
    static void StaticFinalize();

    std::atomic<bool> m_connecting{false};
    std::atomic<Status> m_status{Status_None};
};

} // namespace ovbase
