/*
 * Passes server connection, camera updates and shutdown on to the client module's handler through
 * a single process-wide object. Clear runs before each connection attempt, at finalisation and in
 * the destructor, so the handler's finalise call has to bear repetition.
 */
#include "ovbase/online/OvvServerAccess.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/online/OvCliHandler.h"

namespace ovbase {

OvvServerAccess& OvvServerAccess::GetInstance() {
    // The handler is made first, so that it outlives the access, which finalises through it at exit.
    OvCliHandler::GetInstance();
    // The lambda runs once, so StaticFinalize is registered a single time.
    static OvvServerAccess* const instance = [] {
        static OvvServerAccess access;
        OrvaneBaseEnv::AddFuncForFinalize(&OvvServerAccess::StaticFinalize);
        return &access;
    }();
    return *instance;
}

OvvServerAccess::~OvvServerAccess() {
    Clear();
}

bool OvvServerAccess::Connect(const std::wstring& address) {
    // A call made while another is still connecting returns false at once instead of waiting.
    if (m_connecting.exchange(true))
        return false;
    try {
        Clear();
        OvCliHandler& handler = OvCliHandler::GetInstance();
        handler.ServerAccess_GetStatus();
        handler.ServerAccess_Connect(address.c_str());
    } catch (...) {
        LogWarning("the client module failed to connect");
    }
    m_status = Status_Connected;
    m_connecting = false;
    return true;
}

// Only the second matrix reaches the handler.
void OvvServerAccess::UpdateModelviewMatrix(const OvbMatrix4&, const OvbMatrix4& second) {
    OvCliHandler::GetInstance().ServerAccess_UpdateCamera(second.Data());
}

void OvvServerAccess::Clear() {
    OvCliHandler::GetInstance().ServerAccess_Finalize();
}

void OvvServerAccess::StaticFinalize() {
    GetInstance().Clear();
}

} // namespace ovbase
