#pragma once

#include "ovbase/foundation/Export.h"

/// The entry points of the optional image module, libOvOptionalLib.so. A module may export any of them.
///
/// Paths are UTF-8, and both `\` and `/` separate in them. `du` and `dv` are the extent of a plane's texture and
/// `tileWidth` the edge of one tile, in millimetres. `tilePaths` has `tilesAcross * tilesDown` entries in tile order.
extern "C" {

/// Joins the tiles into one image; an empty path stands for a tile without an image. Non-zero for success.
OVBASE_API unsigned char MergePlaneDetailTexture(double du, double dv, double tileWidth, int tilesAcross, int tilesDown,
                                                 const char* const* tilePaths, const char* outputPath);

/// Cuts one image into the tiles. Non-zero for success.
OVBASE_API unsigned char CreateDividePlaneDetailTextureImage(double du, double dv, double tileWidth, int tilesAcross,
                                                             int tilesDown, const char* inputPath,
                                                             const char* const* tilePaths);

/// Scales an image down to `resolution` pixels. Gives 0 on failure, 1 when the output was written and 2 when the source
/// is small enough to serve as it is.
OVBASE_API int CreateReductionImage(const char* sourcePath, const char* outputPath, int resolution);
}
