#include "ovbase/foundation/OvuOptionalLibManager.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvOptionalLib.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Module.h"
#include "platform/Text.h"

namespace ovbase {
namespace {

constexpr const wchar_t* kModuleFileName = L"libOvOptionalLib.so";

std::wstring FindModule() {
    for (const std::wstring& folder : {OrvaneBaseEnv::GetModulePath(), OrvaneBaseEnv::GetOrvaneSDKModuleFolderPath()}) {
        if (const auto path = platform::SystemPath(folder) / kModuleFileName;
            // Picks where the module is loaded from; the bare name is the fallback.
            !folder.empty() && platform::FoundFile(path))
            return path.wstring();
    }
    return kModuleFileName;
}

template <class Function>
bool IsPresent(Function* entryPoint) {
    return entryPoint || Fail("Missing optional library");
}

/// Hands the paths to `call` as an array of narrow texts. The module is told no count and trusts the grid's.
template <class Call>
OV_RESULT CallWithTiles(int tilesAcross, int tilesDown, const std::vector<std::wstring>& tilePaths, Call call) {
    if (tilesAcross < 0 || tilesDown < 0 || std::ssize(tilePaths) < std::ptrdiff_t{tilesAcross} * tilesDown) {
        LogError("the tile paths do not cover the tiles");
        return OV_RESULT_FAILED;
    }
    std::vector<std::string> texts(tilePaths.size());
    std::vector<const char*> pointers(tilePaths.size());
    for (std::size_t i = 0; i < tilePaths.size(); ++i) {
        texts[i] = platform::ToUtf8(tilePaths[i]);
        pointers[i] = texts[i].c_str();
    }
    return call(pointers.data()) != 0 ? OV_RESULT_SUCCESS : OV_RESULT_FAILED;
}

} // namespace

struct OvuOptionalLibManager::EntryPoints {
    using Merge = decltype(MergePlaneDetailTexture);
    using Divide = decltype(CreateDividePlaneDetailTextureImage);
    using Reduce = decltype(CreateReductionImage);

    explicit EntryPoints(const std::wstring& path) : library(path) {}

    platform::Module library;
    Merge* merge = library.Find<Merge>("MergePlaneDetailTexture");
    Divide* divide = library.Find<Divide>("CreateDividePlaneDetailTextureImage");
    Reduce* reduce = library.Find<Reduce>("CreateReductionImage");
};

OvuOptionalLibManager::OvuOptionalLibManager() : OvuOptionalLibManager(FindModule()) {}

OvuOptionalLibManager::OvuOptionalLibManager(const std::wstring& modulePath)
    : m_entryPoints(std::make_unique<EntryPoints>(modulePath)) {}

OvuOptionalLibManager::~OvuOptionalLibManager() = default;

OV_RESULT OvuOptionalLibManager::ExecuteMergePlaneDetailTexture(double du, double dv, double tileWidth, int tilesAcross,
                                                                int tilesDown,
                                                                const std::vector<std::wstring>& tilePaths,
                                                                const std::wstring& outputPath) const {
    if (!IsPresent(m_entryPoints->merge))
        return OV_RESULT_MISSING_OPTIONAL_LIBRARY;
    return CallWithTiles(tilesAcross, tilesDown, tilePaths, [&](const char* const* tiles) {
        return m_entryPoints->merge(du, dv, tileWidth, tilesAcross, tilesDown, tiles,
                                    platform::ToUtf8(outputPath).c_str());
    });
}

OV_RESULT OvuOptionalLibManager::ExecuteCreateDividePlaneDetailTextureImage(
    double du, double dv, double tileWidth, int tilesAcross, int tilesDown, const std::wstring& inputPath,
    const std::vector<std::wstring>& tilePaths) const {
    if (!IsPresent(m_entryPoints->divide))
        return OV_RESULT_MISSING_OPTIONAL_LIBRARY;
    return CallWithTiles(tilesAcross, tilesDown, tilePaths, [&](const char* const* tiles) {
        return m_entryPoints->divide(du, dv, tileWidth, tilesAcross, tilesDown, platform::ToUtf8(inputPath).c_str(),
                                     tiles);
    });
}

OvuOptionalLibManager::CreateReductionImageResult
OvuOptionalLibManager::ExecuteCreateReductionImage(const std::wstring& sourcePath, const std::wstring& outputPath,
                                                   int resolution) const {
    if (!IsPresent(m_entryPoints->reduce))
        return Reduction_MissingLibrary;
    return static_cast<CreateReductionImageResult>(
        m_entryPoints->reduce(platform::ToUtf8(sourcePath).c_str(), platform::ToUtf8(outputPath).c_str(), resolution));
}

} // namespace ovbase
