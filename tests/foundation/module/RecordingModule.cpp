/*
 * Stands in for two image functions by writing the arguments to the output path as text, where a
 * caller can read them back; the first reports whether writing succeeded, the second returns 2
 * regardless.
 */
#include "ovbase/foundation/OvOptionalLib.h"

#include <fstream>

unsigned char MergePlaneDetailTexture(double du, double dv, double tileWidth, int tilesAcross, int tilesDown,
                                      const char* const* tilePaths, const char* outputPath) {
    std::ofstream output(outputPath);
    output << du << ' ' << dv << ' ' << tileWidth << ' ' << tilesAcross << ' ' << tilesDown;
    for (int i = 0; i < tilesAcross * tilesDown; ++i)
        output << " <" << tilePaths[i] << '>';
    return output.good();
}

int CreateReductionImage(const char* sourcePath, const char* outputPath, int resolution) {
    std::ofstream(outputPath) << sourcePath << ' ' << resolution;
    return 2;
}
