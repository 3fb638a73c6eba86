#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvResult.h"
#include "ovbase/primitives/OvmGetPrimitiveElementConnectionDataInterface.h"

#include <cstdint>
#include <string>
#include <utility>

namespace ovbase {

class OvbBox;
class OvbCoord3;
class OvbMatrix4;
class OvvTextureList;

/// What drawing, octrees, picking and files see of a fitted element. Lengths are millimetres in model coordinates.
/// Call with the project-data lock held: const operations fill caches. A copy keeps the owner of its source.
class OVBASE_API OvmPrimitiveElementData {
public:
    enum ElementType : std::int32_t {
        PRIMITIVE_PLANE = 1,
        PRIMITIVE_CYLINDER = 2,
        PRIMITIVE_FLANGE = 3,
        PRIMITIVE_ELBOW = 4,
        PRIMITIVE_TEE = 5,
        PRIMITIVE_BOX = 6,
        PRIMITIVE_REDUCER = 7,
        PRIMITIVE_VALVE = 8,
        PRIMITIVE_STEEL_CUSTOM = 9,
        PRIMITIVE_STEEL_H = 10,
        PRIMITIVE_STEEL_I = 11,
        PRIMITIVE_STEEL_T = 12,
        PRIMITIVE_STEEL_ANGLE = 13,
        PRIMITIVE_STEEL_CHANNEL = 14,
        PRIMITIVE_STEEL_FLAT = 15,
        PRIMITIVE_STEEL_SQUARE_PIPE = 16,
        PRIMITIVE_DUCT_STRAIGHT = 18,
        PRIMITIVE_DUCT_ELBOW = 19,
        PRIMITIVE_DUCT_HOPPER = 20,
        PRIMITIVE_DUCT_SCURVE = 21,
        PRIMITIVE_DUCT_CONNECTION = 22,
    };
    using Owner = OvmGetPrimitiveElementConnectionDataInterface;

    static constexpr std::int32_t kNoID = -1;
    static constexpr std::int32_t kNoTexture = -1;
    static constexpr std::int32_t kTransparentTexture = -2;

    static bool IsPipingType(ElementType type) { return type >= PRIMITIVE_CYLINDER && type <= PRIMITIVE_VALVE; }
    /// Code 17 counts as steel although no kind has it.
    static bool IsSteelType(ElementType type) {
        return type >= PRIMITIVE_STEEL_CUSTOM && type < PRIMITIVE_DUCT_STRAIGHT;
    }
    static bool IsDuctType(ElementType type) {
        return type >= PRIMITIVE_DUCT_STRAIGHT && type <= PRIMITIVE_DUCT_CONNECTION;
    }

    /// Pick colours. False for an id that needs more than 24 bits, and for white, which stands for no element.
    static bool ConvertIDtoRGB(std::int32_t id, unsigned char& red, unsigned char& green, unsigned char& blue);
    static bool ConvertRGBtoID(unsigned char red, unsigned char green, unsigned char blue, std::int32_t& id);
    /// In pixels.
    static int GetStandardSimpleTextureImageResolution() { return 64; }

    /// Data without an owner answers questions about its group and model with an error entry and a neutral value.
    explicit OvmPrimitiveElementData(Owner* owner = nullptr) : m_owner(owner) {}
    OvmPrimitiveElementData(const OvmPrimitiveElementData&) = default;
    OvmPrimitiveElementData& operator=(const OvmPrimitiveElementData&) = default;
    virtual ~OvmPrimitiveElementData();

    /// Recomputes the cached box, dirty or not. False when the parameters describe no solid.
    virtual bool UpdateRoughMMBox() const = 0;
    virtual ElementType GetType() const = 0;
    virtual bool IsSupportTextureDrawing() const = 0;

    /// Kinds without textures log a warning from these four and leave the outputs alone.
    virtual void UpdateTextureManageInfo();
    virtual bool CalcTextureBaseCoordTransformationInfo(OvbMatrix4& toBase, double& extentU, double& extentV) const;
    virtual void ConvertTextureBaseCoordToUVCoord(const OvbCoord3& point, double& u, double& v, double& depth) const;
    virtual void ConvertUVCoordToTextureBaseCoord(double u, double v, OvbCoord3& point, double depth) const;

    virtual bool IsSetExportableTextureImage() const;
    /// Either path may be empty; a missing simple image is reduced from the detail image in `workFolder`.
    /// `consume` deletes the sources after a successful import.
    virtual OV_RESULT ImportTextureImage(const std::wstring& simplePath, const std::wstring& detailPath,
                                         OvvTextureList* list, bool consume, const std::wstring& workFolder);
    /// Gives the results for the simple and the detail image. Existing files are overwritten.
    virtual std::pair<OV_RESULT, OV_RESULT> ExportTextureImage(const std::wstring& simplePath,
                                                               const std::wstring& detailPath,
                                                               const OvvTextureList* list) const;

    void SetShow(bool show) const { m_show = show; }
    bool IsShow() const { return m_show; }
    /// Shown, and in no hidden group or model.
    bool IsVisibleElement() const;
    void SetTmpTransparent(bool transparent) const { m_tmpTransparent = transparent; }
    bool IsTmpTransparent() const { return m_tmpTransparent; }
    void SetCustomColorData(std::int32_t value) const { m_customColorData = value; }
    std::int32_t GetCustomColorData() const { return m_customColorData; }

    /// Geometry setters keep the drawing arrays; the host clears this flag when it has finished editing.
    void SetValidVertexNormal(bool valid) const { m_validVertexNormal = valid; }
    bool IsValidVertexNormal() const { return m_validVertexNormal; }

    void SetDirtyMMBox() const { m_dirtyMMBox = true; }
    /// Minimum and maximum corner of a box that holds the element; not the tightest one.
    bool GetRoughMMBox(double box[2][3]) const;
    bool GetRoughMMBoxForOctree(double box[2][3]) const { return GetRoughMMBox(box); }

    /// Bypasses the model's id maps; see OvmPrimitiveModel::SetElementID.
    void SetElementID(std::int32_t id) { m_elementID = id; }
    std::int32_t GetElementID() const { return m_elementID; }
    void SetStandardName(const std::wstring& name) { m_standardName = name; }
    const std::wstring& GetStandardName() const { return m_standardName; }
    void ClearStandardName() { m_standardName.clear(); }
    void SetUserTextProperty(const std::wstring& text) { m_userTextProperty = text; }
    const std::wstring& GetUserTextProperty() const { return m_userTextProperty; }

    /// An index into the project's texture list, kNoTexture or kTransparentTexture.
    void SetTextureImageID(std::int32_t id);
    std::int32_t GetTextureImageID() const { return m_textureImageID; }
    bool IsSetTextureImage() const { return m_textureImageID != kNoTexture; }
    bool IsSetTransparentTexture() const { return m_textureImageID == kTransparentTexture; }

    int GetNumElementOfBelongingGroup() const;
    bool IsSetGroupColor() const;
    bool GetGroupColor(unsigned char& red, unsigned char& green, unsigned char& blue) const;
    bool GetGroupColor(float& red, float& green, float& blue) const;
    const OvmPrimitiveElementDataMap& GetMapIDToElementData() const;
    std::uint32_t GetTextureModeDrawingColorInvalidateTime() const;
    bool IsAssembledPlanes() const;
    bool GetPipingGroupSize(int& count, float& minSize, float& maxSize) const;

protected:
    void OnChangedShape();
    void OnChangedDetailTextureShape() const;
    void OnChangedTextureColor();

    template <class T>
    void ChangeShape(T& parameter, const T& value) {
        parameter = value;
        OnChangedShape();
    }
    /// Where UpdateRoughMMBox leaves its result. Always true.
    bool StoreRoughMMBox(const OvbBox& box) const;

private:
    bool CheckOwner() const;
    OV_RESULT ImportImagePair(const std::wstring& simplePath, const std::wstring& detailPath, OvvTextureList& list);
    OV_RESULT ImportDetailImage(const std::wstring& detailPath, OvvTextureList& list, const std::wstring& workFolder);

    Owner* m_owner;
    mutable bool m_show = true;
    mutable bool m_tmpTransparent = false;
    mutable bool m_validVertexNormal = false;
    mutable bool m_dirtyMMBox = true;
    mutable std::int32_t m_customColorData = 0;
    mutable double m_roughBox[2][3] = {};
    std::int32_t m_elementID = kNoID;
    std::int32_t m_textureImageID = kNoTexture;
    std::wstring m_standardName;
    std::wstring m_userTextProperty;
};

} // namespace ovbase
