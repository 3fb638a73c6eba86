#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/model/OvmDepthData.h"

namespace ovbase {

/// The depths of a panoramic scan. Rows run over the elevation from -pi/2 upwards, columns over the azimuth from -pi.
///
/// File, little-endian: rows and columns as 32-bit integers; the grid of the allowed layers; the grid of all points.
class OVBASE_API OvmDepthMap : public OvmDepthData {
public:
    const Grid& GetData() const { return m_grid; }
    void SetData(const Grid& grid);
    void ClearData();

    /// Reads the first grid; cells beyond the end of a short file are zero. A missing file or an impossible header
    /// leaves the map without data.
    void ReadDataFromFile();

    /// Replaces the file and leaves this map's data alone. False, with the file as it was, when the first grid has no
    /// rows or the file cannot be written.
    bool WriteDataToFile(const Grid& allowedLayers, const Grid& allPoints) const;

protected:
    explicit OvmDepthMap(OvmFiles* owner) : OvmDepthData(owner) {}
    ~OvmDepthMap() override;

private:
    friend class OvmFiles;

    Grid m_grid;
};

} // namespace ovbase
