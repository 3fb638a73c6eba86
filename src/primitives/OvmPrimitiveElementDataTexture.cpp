/*
 * Moves texture images between files and a texture list, and provides the defaults for elements
 * without texture support. Export copies the simple and the detail image out one after the other.
 * Import checks its inputs, registers the images, stores the new id and, if told to consume,
 * deletes the sources last. When only a detail image is given, a reduced copy may be made in the
 * work folder to serve as the simple one.
 */
#include "ovbase/primitives/OvmPrimitiveElementData.h"

#include "ovbase/draw/elements/OvvTextureList.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/foundation/OvuOptionalLibManager.h"
#include "platform/File.h"
#include "platform/FileHints.h"

#include <source_location>

namespace ovbase {
namespace {

// The default argument is evaluated where the function is called, so the log names the method that
// was asked and not this helper.
void WarnOfNoTexture(std::source_location site = std::source_location::current()) {
    LogWarning("This primitive element does not support texture.", site);
}

OV_RESULT ExportImage(const OvvTextureList& list, std::int32_t id, OvvTextureList::TextureQuality quality,
                      const std::wstring& target) {
    // An empty target and an image without a source path get the same answer, and nothing is
    // copied.
    if (target.empty())
        return OV_RESULT_NO_TEXTURE;
    const std::wstring source = list.GetTextureImagePath(static_cast<std::uint64_t>(id), quality);
    if (source.empty())
        return OV_RESULT_NO_TEXTURE;
    return platform::CopyFile(source, target) ? OV_RESULT_SUCCESS : OV_RESULT_FAILED;
}

} // namespace

void OvmPrimitiveElementData::UpdateTextureManageInfo() {
    WarnOfNoTexture();
}

// The matrix and the two sizes are not written here, so callers may use them only after a true
// answer.
bool OvmPrimitiveElementData::CalcTextureBaseCoordTransformationInfo(OvbMatrix4&, double&, double&) const {
    WarnOfNoTexture();
    return false;
}

void OvmPrimitiveElementData::ConvertTextureBaseCoordToUVCoord(const OvbCoord3&, double&, double&, double&) const {
    WarnOfNoTexture();
}

void OvmPrimitiveElementData::ConvertUVCoordToTextureBaseCoord(double, double, OvbCoord3&, double) const {
    WarnOfNoTexture();
}

bool OvmPrimitiveElementData::IsSetExportableTextureImage() const {
    return IsSupportTextureDrawing() && m_textureImageID >= 0;
}

std::pair<OV_RESULT, OV_RESULT> OvmPrimitiveElementData::ExportTextureImage(const std::wstring& simplePath,
                                                                            const std::wstring& detailPath,
                                                                            const OvvTextureList* list) const {
    // The pair holds the result for the simple image first. A failure that concerns the whole call
    // is reported in both halves.
    if (!list)
        return {OV_RESULT_MISSING_INPUT, OV_RESULT_MISSING_INPUT};
    if (!IsSupportTextureDrawing() || m_textureImageID < 0)
        return {OV_RESULT_NO_TEXTURE, OV_RESULT_NO_TEXTURE};
    // The two copies do not depend on each other: one may fail while the other succeeds, so
    // callers have to look at both results.
    return {ExportImage(*list, m_textureImageID, OvvTextureList::TEXTURE_QUALITY_SIMPLE, simplePath),
            ExportImage(*list, m_textureImageID, OvvTextureList::TEXTURE_QUALITY_DETAIL, detailPath)};
}

OV_RESULT OvmPrimitiveElementData::ImportTextureImage(const std::wstring& simplePath, const std::wstring& detailPath,
                                                      OvvTextureList* list, bool consume,
                                                      const std::wstring& workFolder) {
    if (!list)
        return OV_RESULT_MISSING_INPUT;
    if (!IsSupportTextureDrawing())
        return OV_RESULT_NO_TEXTURE;
    // Only picks the failure answered; the images are looked at exactly when they are registered.
    const auto isMissing = [](const std::wstring& path) { return !path.empty() && !platform::FoundFile(path); };
    // An empty path does not count as missing, since either image may be left out, but leaving out
    // both is refused.
    if (isMissing(simplePath) || isMissing(detailPath) || (simplePath.empty() && detailPath.empty()) ||
        !platform::FoundFolder(workFolder))
        return OV_RESULT_MISSING_INPUT;
    // Tested for both kinds of import, although only ImportDetailImage() uses the manager; that
    // method dereferences it without a test of its own.
    if (!OrvaneBaseEnv::GetInstance().GetOvuOptionalLibManager()) {
        LogError("the environment is not initialised");
        return OV_RESULT_NO_MODULE_LOADER;
    }

    // The images are copied and only deleted once registered, so that a failure keeps them.
    const OV_RESULT result = simplePath.empty() ? ImportDetailImage(detailPath, *list, workFolder)
                                                : ImportImagePair(simplePath, detailPath, *list);
    if (result == OV_RESULT_SUCCESS && consume) {
        platform::RemoveFile(simplePath);
        platform::RemoveFile(detailPath);
    }
    return result;
}

OV_RESULT OvmPrimitiveElementData::ImportImagePair(const std::wstring& simplePath, const std::wstring& detailPath,
                                                   OvvTextureList& list) {
    std::uint64_t id = 0;
    if (!list.RegisterTextureImageFile(simplePath, detailPath, false, id)) {
        LogError("the texture list refused the image");
        return OV_RESULT_IMAGE_REFUSED;
    }
    // Stored only after the registration succeeded, so a refused image leaves the element with its
    // earlier id. Storing it also sends the notice that the texture colour changed.
    SetTextureImageID(static_cast<std::int32_t>(id));
    return OV_RESULT_SUCCESS;
}

OV_RESULT OvmPrimitiveElementData::ImportDetailImage(const std::wstring& detailPath, OvvTextureList& list,
                                                     const std::wstring& workFolder) {
    const std::wstring reducedPath = workFolder + L"/reductionImage.png";
    // Stands if the switch meets a value that it has no case for.
    OV_RESULT result = OV_RESULT_IMAGE_REFUSED;
    switch (OrvaneBaseEnv::GetInstance().GetOvuOptionalLibManager()->ExecuteCreateReductionImage(
        detailPath, reducedPath, GetStandardSimpleTextureImageResolution())) {
    case OvuOptionalLibManager::Reduction_MissingLibrary: return OV_RESULT_MISSING_OPTIONAL_LIBRARY;
    case OvuOptionalLibManager::Reduction_Failed: return OV_RESULT_FAILED;
    case OvuOptionalLibManager::Reduction_Written:
        // The reduced copy becomes the simple image and the original the detail image. The copy is
        // then removed whether or not the list accepted the pair.
        result = ImportImagePair(reducedPath, detailPath, list);
        platform::RemoveFile(reducedPath);
        break;
    // An image that needs no reduction is registered as the simple one, with no detail image
    // beside it.
    case OvuOptionalLibManager::Reduction_NotNeeded: result = ImportImagePair(detailPath, {}, list); break;
    }
    return result;
}

} // namespace ovbase
