#pragma once

#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethodBase.h"
#include "ovbase/draw/pointcloud/PointCloudDrawSetting.h"
#include "ovbase/foundation/OvbBox.h"

#include <array>
#include <vector>

namespace ovbase {

/// The colouring rules of one view, made by the manager when the view is registered. In order of precedence: the
/// host's colour changer (only without programs), the select boxes 0 to 2, the clip-plane colour, the one colour, the
/// cloud's own colour pair, and last a mix of the point's colour, its intensity colour and its height colour.
///
/// The setters marked "invalidates" make the next frame draw the points again when the value changes.
class OVBASE_API OvvPointColorOverrideMethod : public OvvPointColorOverrideMethodBase {
public:
    using Rgba = std::array<unsigned char, 4>;
    using DrawSegmentType = PointCloudDrawSegmentType;

    /// The host's hook, asked for every point on the path without programs; not owned.
    class OVBASE_API ColorChanger {
    public:
        ColorChanger() = default;
        ColorChanger(const ColorChanger&) = default;
        ColorChanger& operator=(const ColorChanger&) = default;
        virtual ~ColorChanger() = default;

        /// True: the point takes the colour at GetColorPtr. Either argument may be null.
        virtual bool ChangeColor(const unsigned char* rgba, const std::uint16_t* intensity) = 0;
        unsigned char* GetColorPtr() { return m_color; }

    private:
        unsigned char m_color[4] = {};
    };

    OvvPointColorOverrideMethod(OvvDrawMethodManager* manager, int viewId, ColorChanger* changer = nullptr);
    OvvPointColorOverrideMethod(const OvvPointColorOverrideMethod&) = default;
    OvvPointColorOverrideMethod& operator=(const OvvPointColorOverrideMethod&) = default;
    OvvPointColorOverrideMethod(OvvPointColorOverrideMethod&& other) noexcept;
    OvvPointColorOverrideMethod& operator=(OvvPointColorOverrideMethod&& other) noexcept;
    ~OvvPointColorOverrideMethod() override = default;

    bool SetupDrawSetting(PointCloudDrawSetting* setting) override;
    bool IsUseOnlyOriginalColor(const long boxStates[3], long clipState) const override;
    bool IsUseOnlyOriginalColor() const override;
    void CheckMMBox(const float min[3], const float max[3], unsigned char rgba[4], long boxStates[3],
                    long& clipState) const override;
    bool OverridePointColor(const long boxStates[3], long clipState, int index, unsigned char rgba[4]) const override;
    void UpdateMatrix(const OvmPointCloud* cloud, const OvbMatrix4& totalMatrix) override;

    // Switches; each invalidates.
    void SetUseColorInSelectBox(int box, bool use);
    /// Boxes are 0 to 2; another number is logged and gives false.
    bool GetUseColorInSelectBox(int box) const;
    void SetUseColorByOriginal(bool use);
    bool GetUseColorByOriginal() const { return m_useOriginal; }
    void SetUseColorByIntensity(bool use);
    bool GetUseColorByIntensity() const { return m_useIntensity; }
    void SetUseColorByHeight(bool use);
    bool GetUseColorByHeight() const { return m_useHeight; }
    void SetUseColorByEachPointCloud(bool use);
    bool GetUseColorByEachPointCloud() const { return m_useEachCloud; }
    void SetUseColorOne(bool use);
    bool GetUseColorOne() const { return m_useColorOne; }
    void SetUseColorInClipPlanes(bool use);
    bool GetUseColorInClipPlanes() const { return m_useClipPlanes; }
    void SetDrawSegmentType(DrawSegmentType type);
    DrawSegmentType GetDrawSegmentType() const { return m_segmentType; }
    void SetColorChanger(ColorChanger* changer);
    ColorChanger* GetColorChanger() const { return m_changer; }

    // Intensity and height scales; each invalidates.
    void SetUseColorIntensityColors(UseColorSetColorsType type);
    UseColorSetColorsType GetUseColorIntensityColors() const { return m_intensityColors; }
    /// 0 to 15; another value is logged and ignored.
    void SetUseColorIntensityContrastCoef(int coefficient);
    int GetUseColorIntensityContrastCoef() const { return m_contrastCoefficient; }
    void SetIntensityRangeMax(std::uint16_t value);
    std::uint16_t GetIntensityRangeMax() const { return m_intensityMax; }
    void SetIntensityRangeMin(std::uint16_t value);
    std::uint16_t GetIntensityRangeMin() const { return m_intensityMin; }
    void SetUseColorHeightColors(UseColorSetColorsType type);
    UseColorSetColorsType GetUseColorHeightColors() const { return m_heightColors; }
    void SetUseColorHeightRepeatType(UseColorSetRepeatType type);
    UseColorSetRepeatType GetUseColorHeightRepeatType() const { return m_heightRepeat; }
    void SetUseColorHeightTop(float top);
    float GetUseColorHeightTop() const { return m_heightTop; }
    void SetUseColorHeightBottom(float bottom);
    float GetUseColorHeightBottom() const { return m_heightBottom; }
    void SetHeightTintsDirectionType(TintsDirectionType type);
    TintsDirectionType GetHeightTintsDirectionType() const { return m_heightDirection; }
    /// Keeps origin / scale; invalidates when a value moves by more than 1e-12.
    void SetHeightWorkPlane(double scale, double ox, double oy, double oz, double nx, double ny, double nz);
    void GetHeightWorkPlaneOrigin(float& x, float& y, float& z) const;
    void GetHeightWorkPlaneNormal(float& x, float& y, float& z) const;
    /// Levels 0 to 255, coefficients 0 to 15; outside them logged, and 0.
    double GetContrastValue(int level, int coefficient) const;

    // Colours. A rule's colour invalidates only while the rule is on; the cloud pair and the bar never do.
    void SetColorInSelectBox(int box, const unsigned char rgba[4]);
    void GetColorInSelectBox(int box, unsigned char rgba[4]) const;
    void GetColorInSelectBoxAll(unsigned char rgba[3][4]) const;
    void SetColorOne(const unsigned char rgba[4]);
    void GetColorOne(unsigned char rgba[4]) const;
    void SetColorInClipPlanes(const unsigned char rgba[4]);
    void GetColorInClipPlanes(unsigned char rgba[4]) const;
    void SetPointCloudColorH(const unsigned char rgba[4]);
    void GetPointCloudColorH(unsigned char rgba[4]) const;
    void SetPointCloudColorL(const unsigned char rgba[4]);
    void GetPointCloudColorL(unsigned char rgba[4]) const;
    void SetShowColorBar(bool show) { m_showColorBar = show; }
    bool IsShowColorBar() const { return m_showColorBar; }
    void SetColorBarLineColor(const unsigned char rgba[4]);
    void GetColorBarLineColor(unsigned char rgba[4]) const;
    void SetColorBarStringColor(const unsigned char rgba[4]);
    void GetColorBarStringColor(unsigned char rgba[4]) const;

    /// Box extents in the box's frame, its matrix to world and the inverse. Invalidates when box or matrix differ.
    void SetSelectBox(int box, const OvbBox& extents, const OvbMatrix4& matrix, const OvbMatrix4& matrixInv);
    /// Each output may be null.
    void GetSelectBoxAll(OvbBox boxes[3], OvbMatrix4 matrices[3], OvbMatrix4 inverses[3]) const;
    void SetClipPlanes(const OvvClipPlanes& planes);

    // Custom intensity colours of the program path; never invalidate.
    void SetIntensityCustomColorArray(const std::vector<unsigned char>& rgba) { m_customColors = rgba; }
    std::vector<unsigned char> GetIntensityCustomColorArray() const { return m_customColors; }
    void SetIntensityCustomPointSize(float pixels) { m_customPointSize = pixels; }
    float GetIntensityCustomPointSize() const { return m_customPointSize; }
    void SetIntensityCustomRangeMin(std::uint16_t low, std::uint16_t high);
    void GetIntensityCustomRangeMin(std::uint16_t& low, std::uint16_t& high) const;
    void SetIntensityCustomRangeMax(std::uint16_t low, std::uint16_t high);
    void GetIntensityCustomRangeMax(std::uint16_t& low, std::uint16_t& high) const;

private:
    /// Sets `field` and invalidates when it changes.
    template <class T>
    void Change(T& field, const T& value);
    void ChangeColor(Rgba& field, bool ruleOn, const unsigned char rgba[4]);
    float CalcDistanceWithInstPath(const float position[3]) const;
    void UpdateInstancePathSectionInv(int box);
    void UpdateInstancePathSectionInv_ClipPlanes();
    bool MixColor(int index, unsigned char rgba[4]) const;
    bool IntensityColor(int index, bool withOwnColour, unsigned char rgba[3]) const;
    bool HeightColor(int index, unsigned char rgba[3]) const;

    OvbBox m_selectBoxes[3];
    OvbMatrix4 m_selectBoxMatrices[3];
    OvbMatrix4 m_selectBoxInverses[3];
    OvbMatrix4 m_heightMatrix;
    double m_heightOrigin[4] = {};
    double m_heightDirectionForm[4] = {0, 0, 1, 0};
    OvbMatrix4 m_selectBoxLocal[3];
    OvvClipPlanes m_clipPlanes;
    OvbMatrix4 m_clipPlanesLocal;
    bool m_useSelectBox[3] = {};
    bool m_useOriginal = true;
    bool m_useIntensity = false;
    bool m_useHeight = false;
    bool m_useEachCloud = false;
    bool m_useColorOne = false;
    bool m_useClipPlanes = false;
    DrawSegmentType m_segmentType = DrawSegmentType::Layer;
    ColorChanger* m_changer;
    UseColorSetColorsType m_intensityColors = kGrayScale;
    UseColorSetColorsType m_heightColors = kGrayScale;
    UseColorSetRepeatType m_heightRepeat = kRepeat;
    float m_heightTop = 1000.0f;
    float m_heightBottom = 0.0f;
    int m_contrastCoefficient = 7;
    std::uint16_t m_intensityMax = 65535;
    std::uint16_t m_intensityMin = 0;
    TintsDirectionType m_heightDirection = kWorldZ;
    double m_workPlaneOrigin[3] = {};
    double m_workPlaneNormal[3] = {};
    Rgba m_selectBoxColors[3] = {Rgba{255, 140, 0, 255}, Rgba{255, 140, 0, 255}, Rgba{255, 140, 0, 255}};
    Rgba m_colorOne{255, 255, 255, 255};
    Rgba m_clipPlanesColor{255, 255, 255, 255};
    Rgba m_cloudColorH{255, 255, 255, 255};
    Rgba m_cloudColorL{0, 0, 0, 255};
    Rgba m_colorBarLine{255, 255, 255, 255};
    Rgba m_colorBarString{0, 0, 0, 255};
    bool m_showColorBar = true;
    std::vector<unsigned char> m_customColors;
    float m_customPointSize = 0;
    std::uint16_t m_customRangeMin[2] = {};
    std::uint16_t m_customRangeMax[2] = {};
};

} // namespace ovbase
