#include "ovbase/datafolder/OvuDataFolder.h"

#include "platform/Text.h"

#include <algorithm>

namespace ovbase {
namespace {

using Type = OvuDataFolder::PocExtensionType;

struct FileKind {
    Type type;
    std::wstring extension;
    bool dependsOnPointIndex;
};

const FileKind& FindFileKind(Type type) {
    static const FileKind unknown{Type::Unknown, L"", false};
    static const FileKind kinds[]{
        {Type::Poc, L".poc", true},
        {Type::Layer, L".poc_layer", true},
        {Type::Primitive, L".poc_primitive", true},
        {Type::Matrix, L".poc_matrix", false},
        {Type::Time, L".poc_time", true},
        {Type::LData, L".poc_ldata", true},
        {Type::DepthMap, L".dpm", false},
        {Type::Placement, L".poc_placement", false},
        {Type::Image, L".poc_img", false},
        {Type::AdjacentInfo, L".poc_adjinfo", true},
        {Type::Segment, L".poc_sgm", true},
    };
    const FileKind* kind = std::ranges::find(kinds, type, &FileKind::type);
    return kind == std::end(kinds) ? unknown : *kind;
}

} // namespace

const std::wstring& OvuDataFolder::GetPocRelatedExtensionW(PocExtensionType type) {
    return FindFileKind(type).extension;
}

bool OvuDataFolder::IsDependentOnPointIndex(PocExtensionType type) {
    return FindFileKind(type).dependsOnPointIndex;
}

const std::vector<std::wstring>& OvuDataFolder::GetPocRelatedExtensionsW() {
    static const std::vector<std::wstring> extensions = [] {
        std::vector<std::wstring> byValue;
        byValue.reserve(static_cast<std::size_t>(Type::Segment));
        for (int value = 0; value < static_cast<int>(Type::Segment); ++value)
            byValue.push_back(GetPocRelatedExtensionW(static_cast<Type>(value)));
        return byValue;
    }();
    return extensions;
}

OvuDataFolder::PocExtensionType OvuDataFolder::ConvertExtensionToPocExtensionType(const std::wstring& extension) {
    const std::vector<std::wstring>& known = GetPocRelatedExtensionsW();
    const auto found = std::ranges::find(known, platform::ToLower(extension));
    return found == known.end() ? Type::Unknown : static_cast<Type>(found - known.begin());
}

OvuDataFolder::PocExtensionType OvuDataFolder::ConvertExtensionToPocExtensionType(const std::string& extension) {
    return ConvertExtensionToPocExtensionType(platform::ToWide(extension));
}

const std::wstring& OvuDataFolder::GetPocExtensionW() {
    return GetPocRelatedExtensionW(Type::Poc);
}

const std::wstring& OvuDataFolder::GetPocLayerExtensionW() {
    return GetPocRelatedExtensionW(Type::Layer);
}

const std::wstring& OvuDataFolder::GetPocPrimitiveExtensionW() {
    return GetPocRelatedExtensionW(Type::Primitive);
}

const std::wstring& OvuDataFolder::GetPocMatrixExtensionW() {
    return GetPocRelatedExtensionW(Type::Matrix);
}

const std::wstring& OvuDataFolder::GetPocTimeExtensionW() {
    return GetPocRelatedExtensionW(Type::Time);
}

const std::wstring& OvuDataFolder::GetPocLDataExtensionW() {
    return GetPocRelatedExtensionW(Type::LData);
}

const std::wstring& OvuDataFolder::GetDepthMapExtensionW() {
    return GetPocRelatedExtensionW(Type::DepthMap);
}

const std::wstring& OvuDataFolder::GetPocPlacementExtensionW() {
    return GetPocRelatedExtensionW(Type::Placement);
}

const std::wstring& OvuDataFolder::GetPocImageExtensionW() {
    return GetPocRelatedExtensionW(Type::Image);
}

const std::wstring& OvuDataFolder::GetPocAdjacentInfoExtensionW() {
    return GetPocRelatedExtensionW(Type::AdjacentInfo);
}

const std::wstring& OvuDataFolder::GetPocSegmentExtensionW() {
    return GetPocRelatedExtensionW(Type::Segment);
}

} // namespace ovbase
