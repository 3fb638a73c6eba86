#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvResult.h"

#include <memory>
#include <string>
#include <vector>

namespace ovbase {

/// Calls the optional image module (see OvOptionalLib.h), which is loaded for as long as the manager lives.
/// A call whose entry point is absent logs "Missing optional library".
class OVBASE_API OvuOptionalLibManager {
public:
    enum CreateReductionImageResult : int {
        Reduction_MissingLibrary = -1,
        Reduction_Failed = 0,
        Reduction_Written = 1,
        Reduction_NotNeeded = 2, ///< The source is small enough; nothing was written.
    };

    /// Looks for the module beside the executable, then beside this library, then where the system does.
    OvuOptionalLibManager();
    explicit OvuOptionalLibManager(const std::wstring& modulePath);
    OvuOptionalLibManager(const OvuOptionalLibManager&) = delete;
    OvuOptionalLibManager& operator=(const OvuOptionalLibManager&) = delete;
    virtual ~OvuOptionalLibManager();

    /// Both fail without calling the module when there are fewer paths than tiles.
    OV_RESULT ExecuteMergePlaneDetailTexture(double du, double dv, double tileWidth, int tilesAcross, int tilesDown,
                                             const std::vector<std::wstring>& tilePaths,
                                             const std::wstring& outputPath) const;
    OV_RESULT ExecuteCreateDividePlaneDetailTextureImage(double du, double dv, double tileWidth, int tilesAcross,
                                                         int tilesDown, const std::wstring& inputPath,
                                                         const std::vector<std::wstring>& tilePaths) const;

    CreateReductionImageResult ExecuteCreateReductionImage(const std::wstring& sourcePath,
                                                           const std::wstring& outputPath, int resolution) const;

private:
    struct EntryPoints;
    std::unique_ptr<const EntryPoints> m_entryPoints;
};

} // namespace ovbase
