#pragma once

#include "ovbase/foundation/Export.h"

#include <memory>
#include <string>

namespace ovbase {

/// Forwards to the optional client module (see OvCliLib.h), loaded once per process. Without the module, or
/// without an entry point, a call answers false, -100 or nothing.
class OVBASE_API OvCliHandler {
public:
    static constexpr int kMissing = -100;

    /// The process's handler, which looks for the module beside the program, beside this library, then where the
    /// system looks for libraries.
    static OvCliHandler& GetInstance();

    /// A handler of the module at `modulePath`.
    explicit OvCliHandler(const std::wstring& modulePath);
    OvCliHandler(const OvCliHandler&) = delete;
    OvCliHandler& operator=(const OvCliHandler&) = delete;
    virtual ~OvCliHandler();

    /// Loads the module and calls its setup entry point, on the first call only (the constructor makes it); a
    /// missing module is not looked for again. True when the module is loaded.
    bool Initialize();
    bool IsLoadCliLibrary() const;

    bool Mjpeg_Initialize();
    bool Mjpeg_DrawGLByMjpeg(int first, int second);
    int ServerAccess_Connect(const wchar_t* address);
    int ServerAccess_GetStatus();
    /// `matrix` holds 16 values, row by row.
    void ServerAccess_UpdateCamera(const double* matrix);
    void ServerAccess_Finalize();

    /// The framework version that old hosts report with the module: always "4.0" here.
    static std::wstring GetUseDotNetFrameworkVersion();

private:
    struct EntryPoints;
    std::wstring m_modulePath;
    std::unique_ptr<EntryPoints> m_entryPoints;
};

} // namespace ovbase
