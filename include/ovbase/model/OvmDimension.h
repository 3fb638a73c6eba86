#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbVector3.h"

#include <algorithm>
#include <array>
#include <string>

namespace ovbase {

class OvmFiles;

/// A measurement between two picked points of a project, with the frame and the look of its label.
class OVBASE_API OvmDimension {
public:
    enum DIRECTION : int {
        kNoDirection = -1,
        kModelShortest = 0,
        kModelHorizontal,
        kModelX,
        kModelY,
        kModelZ,
        kModelElevationAndHorizontal,
        kCalcWayDistance,
        kSectionShortest,
        kSectionX,
        kSectionY,
        kSectionZ,
        kSectionU,
        kSectionV,
        kConcurrentModelXYZ,
    };

    enum ELEMENT_TYPE : int {
        kCurve = 0,
        kMultiTriangleFace,
        kMultiTriangleVertex,
        kPointCloudPoint,
        kRefModelFace,
        kRefPoint,
        kMultiTriangleExtractedCylinder,
        kMultiTriangleExtractedPlane,
        kPMI2,
        kSteel,
        kDuct,
    };

    /// The dimension gets a new UUID.
    explicit OvmDimension(OvmFiles* owner);
    virtual ~OvmDimension();

    /// The texts that project files store for these values; empty for an unknown one.
    static std::wstring GetDirectionStringKey(DIRECTION direction);
    static std::wstring GetElementNameStringKey(ELEMENT_TYPE elementType);

    /// The text from which a dimension that was stored without a UUID derives one.
    static std::wstring GetUUIDGenerationStringForOldVersionDimension(int id);
    std::wstring GetUUIDGenerationStringForOldVersionDimension() const;

    void SetId(int id) { m_id = id; }
    int GetId() const { return m_id; }
    void SetUUID(const std::wstring& uuid) { m_uuid = uuid; }
    const std::wstring& GetUUID() const { return m_uuid; }
    void SetName(const std::wstring& name) { m_name = name; }
    std::wstring GetName() const { return m_name; }
    void SetShow(bool show) { m_show = show; }
    bool IsShow() const { return m_show; }
    void SetData(const std::wstring& data) { m_data = data; }
    const std::wstring& GetData() const { return m_data; }
    void SetCategory(const std::wstring& category) { m_category = category; }
    const std::wstring& GetCategory() const { return m_category; }

    /// A key from GetDirectionStringKey.
    void SetDirection(const std::wstring& key) { m_direction = key; }
    const std::wstring& GetDirection() const { return m_direction; }
    /// The elements are keys from GetElementNameStringKey.
    void SetPickElement1(const std::wstring& key) { m_pickElement1 = key; }
    const std::wstring& GetPickElement1() const { return m_pickElement1; }
    void SetPickPoint1(const OvbCoord3& point) { m_pickPoint1 = point; }
    const OvbCoord3& GetPickPoint1() const { return m_pickPoint1; }
    void SetPickElement2(const std::wstring& key) { m_pickElement2 = key; }
    const std::wstring& GetPickElement2() const { return m_pickElement2; }
    void SetPickPoint2(const OvbCoord3& point) { m_pickPoint2 = point; }
    const OvbCoord3& GetPickPoint2() const { return m_pickPoint2; }

    void SetOrigin(const OvbCoord3& origin) { m_origin = origin; }
    const OvbCoord3& GetOrigin() const { return m_origin; }
    void SetVectorNormal(const OvbVector3& normal) { m_normal = normal; }
    const OvbVector3& GetVectorNormal() const { return m_normal; }
    void SetVectorU(const OvbVector3& u) { m_vectorU = u; }
    const OvbVector3& GetVectorU() const { return m_vectorU; }

    void SetUseCommon(bool useCommon) { m_useCommon = useCommon; }
    bool IsUseCommon() const { return m_useCommon; }
    void SetTextHight(double height) { m_textHeight = height; }
    double GetTextHight() const { return m_textHeight; }
    void SetFontColorRGB(const unsigned char rgb[3]) { std::copy_n(rgb, 3, m_fontColor.begin()); }
    void GetFontColorRGB(unsigned char rgb[3]) const { std::ranges::copy(m_fontColor, rgb); }
    void SetShowBackGround(bool show) { m_showBackground = show; }
    bool IsShowBackGround() const { return m_showBackground; }
    void SetBackColorRGBA(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_backColor.begin()); }
    void GetBackColorRGBA(unsigned char rgba[4]) const { std::ranges::copy(m_backColor, rgba); }
    void SetLeaderColorRGB(const unsigned char rgb[3]) { std::copy_n(rgb, 3, m_leaderColor.begin()); }
    void GetLeaderColorRGB(unsigned char rgb[3]) const { std::ranges::copy(m_leaderColor, rgb); }
    void SetLineWeight(int weight) { m_lineWeight = weight; }
    int GetLineWeight() const { return m_lineWeight; }

protected:
    OvmFiles* m_owner;

private:
    friend class OvmFiles;

    int m_id = -1;
    std::wstring m_uuid;
    std::wstring m_name;
    bool m_show = true;
    std::wstring m_data;
    std::wstring m_category;

    std::wstring m_direction;
    std::wstring m_pickElement1;
    OvbCoord3 m_pickPoint1;
    std::wstring m_pickElement2;
    OvbCoord3 m_pickPoint2;

    OvbCoord3 m_origin;
    OvbVector3 m_normal;
    OvbVector3 m_vectorU;

    bool m_useCommon = true;
    double m_textHeight = 4.8;
    std::array<unsigned char, 3> m_fontColor{255, 255, 255};
    bool m_showBackground = false;
    std::array<unsigned char, 4> m_backColor{0, 0, 0, 16};
    std::array<unsigned char, 3> m_leaderColor{255, 255, 255};
    int m_lineWeight = 33;
};

} // namespace ovbase
