#pragma once

#include "ovbase/foundation/Export.h"

/// The entry points of the optional client module, libOvCliLib.so, which no build of the library ships: an
/// installation that has a view server puts one beside its program. A module may export any of them; what the
/// integers mean, and how the module speaks to its server, is the module's own affair.
extern "C" {

/// Called once, right after the module is loaded.
OVBASE_API void OvCliLib_Setup();

/// Prepares drawing of MJPEG images. True when it can draw.
OVBASE_API bool Mjpeg_Initialize();
/// Draws MJPEG image data with the current OpenGL context.
OVBASE_API bool Mjpeg_DrawGLByMjpeg(int first, int second);

/// Connects to the view server at `address`.
OVBASE_API int ServerAccess_Connect(const wchar_t* address);
OVBASE_API int ServerAccess_GetStatus();
/// Hands over a view's camera: 16 values of a model-view matrix, row by row.
OVBASE_API void ServerAccess_UpdateCamera(const double* matrix);
/// Ends the connection, if any.
OVBASE_API void ServerAccess_Finalize();
}
