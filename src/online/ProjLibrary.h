#pragma once

#include "ovbase/foundation/Export.h"

#include <memory>
#include <optional>
#include <string>

// The projection library, loaded at run time. A transformation keeps the library loaded for as long as it lives, so
// unloading only drops the process's own reference.
namespace ovbase::proj {

struct Api;

enum class LoadState : int { NotTried = 0, Loaded = 1, Failed = -1 };

/// Loads on first use; a failure is not retried until Unload. The library file is "DllFileName" of section "Geomap"
/// of the user configuration, looked for in the folder "proj" beside the program, then where the system looks.
OVBASE_API LoadState Load();
OVBASE_API void Unload();

struct LonLat {
    double longitude = 0; ///< Degrees.
    double latitude = 0;
};
struct EastNorth {
    double easting = 0; ///< Metres.
    double northing = 0;
};

/// A context and the transformation from one EPSG system to WGS 84, with longitude and easting first.
class OVBASE_API Transformation {
public:
    /// Null when the library is not loaded or PROJ rejects the code.
    static std::unique_ptr<Transformation> Create(int epsgCode);
    Transformation(const Transformation&) = delete;
    Transformation& operator=(const Transformation&) = delete;
    ~Transformation();

    int EpsgCode() const { return m_code; }
    /// Empty outside the system's area, where PROJ gives no finite answer.
    std::optional<LonLat> Forward(const EastNorth& point) const;
    std::optional<EastNorth> Inverse(const LonLat& point) const;

private:
    struct Handles;
    explicit Transformation(std::unique_ptr<Handles> handles, int code);

    std::unique_ptr<Handles> m_handles;
    int m_code = 0;
};

} // namespace ovbase::proj
