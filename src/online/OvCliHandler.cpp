/*
 * Passes calls on to a client library that is loaded at run time and may be absent. GetInstance
 * looks for the module once; the constructor then loads it, finds the entry points by name and
 * runs the setup function if there is one. Each forwarding method tests its own pointer: where it
 * is null, the call returns false or kMissing, or does nothing.
 */
#include "ovbase/online/OvCliHandler.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/online/OvCliLib.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Module.h"

namespace ovbase {
namespace {

constexpr const wchar_t* kModuleFileName = L"libOvCliLib.so";

std::wstring FindModule() {
    // The module folder wins over the SDK folder when both hold the file. An empty folder has to
    // be skipped, since the joined path would then be a relative one.
    for (const std::wstring& folder : {OrvaneBaseEnv::GetModulePath(), OrvaneBaseEnv::GetOrvaneSDKModuleFolderPath()}) {
        if (const auto path = platform::SystemPath(folder) / kModuleFileName;
            // Picks where the module is loaded from; the bare name is the fallback.
            !folder.empty() && platform::FoundFile(path))
            return path.wstring();
    }
    return kModuleFileName;
}

} // namespace

// The library has to stay the first member: members are initialized in the order of their
// declaration, and the pointers below are looked up in it.
struct OvCliHandler::EntryPoints {
    explicit EntryPoints(const std::wstring& path) : library(path) {}

    platform::Module library;
    decltype(::OvCliLib_Setup)* setup = library.Find<decltype(::OvCliLib_Setup)>("OvCliLib_Setup");
    decltype(::Mjpeg_Initialize)* mjpegInitialize = library.Find<decltype(::Mjpeg_Initialize)>("Mjpeg_Initialize");
    decltype(::Mjpeg_DrawGLByMjpeg)* mjpegDraw = library.Find<decltype(::Mjpeg_DrawGLByMjpeg)>("Mjpeg_DrawGLByMjpeg");
    decltype(::ServerAccess_Connect)* connect = library.Find<decltype(::ServerAccess_Connect)>("ServerAccess_Connect");
    decltype(::ServerAccess_GetStatus)* status =
        library.Find<decltype(::ServerAccess_GetStatus)>("ServerAccess_GetStatus");
    decltype(::ServerAccess_UpdateCamera)* updateCamera =
        library.Find<decltype(::ServerAccess_UpdateCamera)>("ServerAccess_UpdateCamera");
    decltype(::ServerAccess_Finalize)* finalize =
        library.Find<decltype(::ServerAccess_Finalize)>("ServerAccess_Finalize");
};

OvCliHandler& OvCliHandler::GetInstance() {
    static OvCliHandler instance(FindModule());
    return instance;
}

OvCliHandler::OvCliHandler(const std::wstring& modulePath) : m_modulePath(modulePath) {
    Initialize();
}

bool OvCliHandler::Initialize() {
    // A load is tried once per object. After a failure m_entryPoints stays set with null pointers,
    // so the forwarding methods can still read it, and a further call just reports the failure
    // again.
    if (m_entryPoints)
        return IsLoadCliLibrary();
    m_entryPoints = std::make_unique<EntryPoints>(m_modulePath);
    if (!m_entryPoints->library)
        return false;
    LogInfo("client module loaded");
    if (m_entryPoints->setup)
        m_entryPoints->setup();
    return true;
}

// Defaulted here, where EntryPoints is a complete type, so that the owning pointer can delete it.
OvCliHandler::~OvCliHandler() = default;

bool OvCliHandler::IsLoadCliLibrary() const {
    return static_cast<bool>(m_entryPoints->library);
}

bool OvCliHandler::Mjpeg_Initialize() {
    return m_entryPoints->mjpegInitialize && m_entryPoints->mjpegInitialize();
}

bool OvCliHandler::Mjpeg_DrawGLByMjpeg(int first, int second) {
    return m_entryPoints->mjpegDraw && m_entryPoints->mjpegDraw(first, second);
}

int OvCliHandler::ServerAccess_Connect(const wchar_t* address) {
    return m_entryPoints->connect ? m_entryPoints->connect(address) : kMissing;
}

int OvCliHandler::ServerAccess_GetStatus() {
    return m_entryPoints->status ? m_entryPoints->status() : kMissing;
}

void OvCliHandler::ServerAccess_UpdateCamera(const double* matrix) {
    if (m_entryPoints->updateCamera)
        m_entryPoints->updateCamera(matrix);
}

void OvCliHandler::ServerAccess_Finalize() {
    if (m_entryPoints->finalize)
        m_entryPoints->finalize();
}

std::wstring OvCliHandler::GetUseDotNetFrameworkVersion() {
    return L"4.0";
}

} // namespace ovbase
