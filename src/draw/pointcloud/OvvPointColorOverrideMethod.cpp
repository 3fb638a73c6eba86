/*
 * Decides the colour of cloud points by ranked rules: a colour changer, three select boxes, clip
 * planes, one fixed colour, a colour per cloud, then a mix of own, intensity and height colours.
 * Two paths share these rules. SetupDrawSetting copies them into a setting for the shader
 * programs; without programs, CheckMMBox classifies a node's box and OverridePointColor colours
 * single points using those states. UpdateMatrix has to run for a cloud, and again after the
 * height direction or work plane changes, before the second path is used, because it derives the
 * matrices and height form read there.
 */
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"

#include "draw/pointcloud/ContrastTable.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ovbase {
namespace {

using Rgba = OvvPointColorOverrideMethod::Rgba;

// Used for two tests in Transform: a weight this close to 0 cannot be divided by, and one this
// close to 1 need not be.
constexpr double kWeightTolerance = 1e-12;
// Shown by MixColor when original or intensity colours were asked for, height is off, and no
// source has data for the point.
constexpr std::uint8_t kNoDataGrey = 64;
constexpr int kSelectBoxNum = 3;

/// The host names a select box by its number; any other number changes nothing and reads nothing.
bool IsSelectBox(int box) {
    return (box >= 0 && box < kSelectBoxNum) || Fail("there is no such select box");
}

/// A cloud point through a matrix, dividing by the weight only where that means something.
OvbCoord3 Transform(const float p[3], const OvbMatrix4& m) {
    double out[4];
    // Points are row vectors here: the matrix stands on the right and its row 3 holds the shift.
    // The matrix products further down rely on the same order.
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m.Value(0, c) + p[1] * m.Value(1, c) + p[2] * m.Value(2, c) + m.Value(3, c);
    const double w = out[3];
    // For example, (4, 6, 8) with weight 2 becomes (2, 3, 4), while with weight 0 it stays (4, 6,
    // 8).
    if (std::abs(w) > kWeightTolerance && std::abs(w - 1) > kWeightTolerance)
        return {out[0] / w, out[1] / w, out[2] / w};
    return {out[0], out[1], out[2]};
}

bool Within(const OvbCoord3& q, const OvbBox& box) {
    return box.IsInterference(q);
}

void Copy(const Rgba& from, unsigned char to[4]) {
    std::copy(from.begin(), from.end(), to);
}

Rgba ToRgba(const unsigned char rgba[4]) {
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

/// The ramp from green (0) through cyan, blue, magenta and red to yellow (300).
int HueChannel(double t) {
    // Hue adds up to 240 to angles that reach 300, so t can be 540 at most and one subtraction is
    // enough.
    if (t > 360)
        t -= 360;
    // 4.25 is 255 / 60, so a channel climbs from 0 to 255 over 60 degrees, holds for 120, and
    // falls back over the next 60.
    if (t < 60)
        return static_cast<int>(std::floor(4.25 * t));
    if (t < 180)
        return 255;
    if (t < 240)
        return static_cast<int>(std::floor(4.25 * (240 - t)));
    return 0;
}

void Hue(double h, unsigned char rgb[3]) {
    // The three channels read the same curve at shifted angles. For h = 30 red reads 270 and gives
    // 0, green reads 150 and gives 255, and blue reads 30 and gives floor(127.5) = 127.
    rgb[0] = static_cast<unsigned char>(HueChannel(h + 240));
    rgb[1] = static_cast<unsigned char>(HueChannel(h + 120));
    rgb[2] = static_cast<unsigned char>(HueChannel(h));
}

bool CloudHasColors(const OvmPointCloud* cloud) {
    // The cast gives null for a null cloud as well as for one of another class, and both count as
    // having no colours.
    const auto* internal = dynamic_cast<const OvmPointCloudInternal*>(cloud);
    return internal && internal->GetPointCloud() && internal->GetPointCloud()->IsUseColor();
}

} // namespace

void OvvPointColorOverrideMethodBase::SetupForOverridePointColor(const float* positions, const float* normals,
                                                                 const unsigned char* colors,
                                                                 const unsigned char* layers,
                                                                 const std::uint16_t* intensities) {
    // Only the pointers are kept, so the arrays must stay alive while points are coloured.
    // OverridePointColor steps through them by point index: three floats per position, four bytes
    // per colour, one value per intensity. A null array means that this data is missing.
    m_positions = positions;
    m_normals = normals;
    m_colors = colors;
    m_layers = layers;
    m_intensities = intensities;
}

void OvvPointColorOverrideMethodBase::UpdateMatrix(const OvmPointCloud* cloud, const OvbMatrix4& totalMatrix) {
    m_cloud = cloud;
    m_instancePathMatrix = totalMatrix;
    // Inverse works in place, so it is run on a copy and the forward matrix stays intact. If it
    // fails, the copy is reset instead of being left as the failed call made it.
    m_instancePathMatrixInv = totalMatrix;
    if (!m_instancePathMatrixInv.Inverse()) {
        LogError("the cloud's matrix is singular");
        m_instancePathMatrixInv.Initialize();
    }
}

void OvvPointColorOverrideMethodBase::InvalidateGLDepthAndColorBuffer() {
    // Without a manager, or with a view number it does not have, there is nothing to invalidate
    // and the call does nothing.
    if (m_manager && m_viewId >= 0 && m_viewId < m_manager->GetViewNum())
        m_manager->InvalidateGLDepthAndColorBuffer(m_viewId);
}

OvvPointColorOverrideMethod::OvvPointColorOverrideMethod(OvvDrawMethodManager* manager, int viewId,
                                                         ColorChanger* changer)
    : OvvPointColorOverrideMethodBase(manager, viewId), m_changer(changer) {
    // The box and clip plane matrices are products of other members, so they are formed once here
    // to agree with the starting values before the first UpdateMatrix.
    for (int box = 0; box < 3; ++box)
        UpdateInstancePathSectionInv(box);
    UpdateInstancePathSectionInv_ClipPlanes();
    m_heightMatrix.SetZero();
}

// The settings are copied; only the custom colours move, and the source keeps none.
OvvPointColorOverrideMethod::OvvPointColorOverrideMethod(OvvPointColorOverrideMethod&& other) noexcept
    // NOLINTNEXTLINE(performance-move-constructor-init)
    : OvvPointColorOverrideMethod(static_cast<const OvvPointColorOverrideMethod&>(other)) {
    m_customColors = std::move(other.m_customColors);
    other.m_customColors.clear();
}

OvvPointColorOverrideMethod& OvvPointColorOverrideMethod::operator=(OvvPointColorOverrideMethod&& other) noexcept {
    // The colours are taken out first, so the copy below finds an empty list to copy. It also
    // keeps them through a move onto itself, since they wait in the local until the end.
    std::vector<unsigned char> colors = std::move(other.m_customColors);
    other.m_customColors.clear();
    *this = static_cast<const OvvPointColorOverrideMethod&>(other);
    m_customColors = std::move(colors);
    return *this;
}

template <class T>
void OvvPointColorOverrideMethod::Change(T& field, const T& value) {
    // An equal value costs no redraw. A float NaN equals nothing, itself included, so setting it
    // invalidates the buffers each time.
    if (field == value)
        return;
    InvalidateGLDepthAndColorBuffer();
    field = value;
}

void OvvPointColorOverrideMethod::ChangeColor(Rgba& field, bool ruleOn, const unsigned char rgba[4]) {
    // The colour of a rule that is off shows in no picture.
    if (ruleOn)
        Change(field, ToRgba(rgba));
    else
        field = ToRgba(rgba);
}

// Switches and scales

bool OvvPointColorOverrideMethod::GetUseColorInSelectBox(int box) const {
    return IsSelectBox(box) && m_useSelectBox[box];
}
void OvvPointColorOverrideMethod::SetUseColorInSelectBox(int box, bool use) {
    if (!IsSelectBox(box))
        return;
    Change(m_useSelectBox[box], use);
}
// Like the switches that follow, this goes through Change, so setting a switch to the state it
// already has leaves the view's buffers valid.
void OvvPointColorOverrideMethod::SetUseColorByOriginal(bool use) {
    Change(m_useOriginal, use);
}
void OvvPointColorOverrideMethod::SetUseColorByIntensity(bool use) {
    Change(m_useIntensity, use);
}
void OvvPointColorOverrideMethod::SetUseColorByHeight(bool use) {
    Change(m_useHeight, use);
}
void OvvPointColorOverrideMethod::SetUseColorByEachPointCloud(bool use) {
    Change(m_useEachCloud, use);
}
void OvvPointColorOverrideMethod::SetUseColorOne(bool use) {
    Change(m_useColorOne, use);
}
void OvvPointColorOverrideMethod::SetUseColorInClipPlanes(bool use) {
    Change(m_useClipPlanes, use);
}
void OvvPointColorOverrideMethod::SetDrawSegmentType(DrawSegmentType type) {
    Change(m_segmentType, type);
}
void OvvPointColorOverrideMethod::SetColorChanger(ColorChanger* changer) {
    // Only the address is compared and kept, so the changer has to live as long as it is set here.
    // While one is set, SetupDrawSetting rules out drawing by shader.
    Change(m_changer, changer);
}
void OvvPointColorOverrideMethod::SetUseColorIntensityColors(UseColorSetColorsType type) {
    Change(m_intensityColors, type);
}
void OvvPointColorOverrideMethod::SetUseColorIntensityContrastCoef(int coefficient) {
    // A bad coefficient is refused, not clamped, and the old one stays. SetupDrawSetting and
    // IntensityColor use the stored number as a table index with no further test.
    if (coefficient < 0 || coefficient >= kContrastCoefficientNum) {
        LogError();
        return;
    }
    Change(m_contrastCoefficient, coefficient);
}
void OvvPointColorOverrideMethod::SetIntensityRangeMax(std::uint16_t value) {
    Change(m_intensityMax, value);
}
void OvvPointColorOverrideMethod::SetIntensityRangeMin(std::uint16_t value) {
    Change(m_intensityMin, value);
}
void OvvPointColorOverrideMethod::SetUseColorHeightColors(UseColorSetColorsType type) {
    Change(m_heightColors, type);
}
void OvvPointColorOverrideMethod::SetUseColorHeightRepeatType(UseColorSetRepeatType type) {
    Change(m_heightRepeat, type);
}
void OvvPointColorOverrideMethod::SetUseColorHeightTop(float top) {
    Change(m_heightTop, top);
}
void OvvPointColorOverrideMethod::SetUseColorHeightBottom(float bottom) {
    Change(m_heightBottom, bottom);
}
void OvvPointColorOverrideMethod::SetHeightTintsDirectionType(TintsDirectionType type) {
    Change(m_heightDirection, type);
}

void OvvPointColorOverrideMethod::SetHeightWorkPlane(double scale, double ox, double oy, double oz, double nx,
                                                     double ny, double nz) {
    // Only the origin is divided by the scale; the normal is taken as given. With scale 1000 an
    // origin x of 2500 is stored as 2.5.
    const double values[6] = {ox / scale, oy / scale, oz / scale, nx, ny, nz};
    double* stored[6] = {&m_workPlaneOrigin[0], &m_workPlaneOrigin[1], &m_workPlaneOrigin[2],
                         &m_workPlaneNormal[0], &m_workPlaneNormal[1], &m_workPlaneNormal[2]};
    bool changed = false;
    // The negated test makes a NaN count as a change, since a comparison with it is false.
    for (int i = 0; i < 6; ++i)
        changed |= !(std::abs(*stored[i] - values[i]) <= 1e-12);
    if (changed)
        InvalidateGLDepthAndColorBuffer();
    // The values are stored even when they differ too little to cause a redraw, so the getters
    // return the latest ones.
    for (int i = 0; i < 6; ++i)
        *stored[i] = values[i];
}

void OvvPointColorOverrideMethod::GetHeightWorkPlaneOrigin(float& x, float& y, float& z) const {
    x = static_cast<float>(m_workPlaneOrigin[0]);
    y = static_cast<float>(m_workPlaneOrigin[1]);
    z = static_cast<float>(m_workPlaneOrigin[2]);
}

void OvvPointColorOverrideMethod::GetHeightWorkPlaneNormal(float& x, float& y, float& z) const {
    x = static_cast<float>(m_workPlaneNormal[0]);
    y = static_cast<float>(m_workPlaneNormal[1]);
    z = static_cast<float>(m_workPlaneNormal[2]);
}

double OvvPointColorOverrideMethod::GetContrastValue(int level, int coefficient) const {
    if (level < 0 || level >= kIntensityLevelNum || coefficient < 0 || coefficient >= kContrastCoefficientNum) {
        LogError("the contrast table has no such entry");
        return 0;
    }
    return ContrastValue(level, coefficient);
}

// Colours

void OvvPointColorOverrideMethod::SetColorInSelectBox(int box, const unsigned char rgba[4]) {
    if (!IsSelectBox(box))
        return;
    // The box's own switch is passed along, so recolouring a box that is switched off does not
    // invalidate the buffers.
    ChangeColor(m_selectBoxColors[box], m_useSelectBox[box], rgba);
}
void OvvPointColorOverrideMethod::GetColorInSelectBox(int box, unsigned char rgba[4]) const {
    if (!IsSelectBox(box))
        return;
    Copy(m_selectBoxColors[box], rgba);
}
void OvvPointColorOverrideMethod::GetColorInSelectBoxAll(unsigned char rgba[3][4]) const {
    for (int box = 0; box < 3; ++box)
        Copy(m_selectBoxColors[box], rgba[box]);
}
void OvvPointColorOverrideMethod::SetColorOne(const unsigned char rgba[4]) {
    ChangeColor(m_colorOne, m_useColorOne, rgba);
}
void OvvPointColorOverrideMethod::GetColorOne(unsigned char rgba[4]) const {
    Copy(m_colorOne, rgba);
}
void OvvPointColorOverrideMethod::SetColorInClipPlanes(const unsigned char rgba[4]) {
    ChangeColor(m_clipPlanesColor, m_useClipPlanes, rgba);
}
void OvvPointColorOverrideMethod::GetColorInClipPlanes(unsigned char rgba[4]) const {
    Copy(m_clipPlanesColor, rgba);
}
void OvvPointColorOverrideMethod::SetPointCloudColorH(const unsigned char rgba[4]) {
    // This is the bright end of the per-cloud blend: a white point gets exactly this colour and a
    // black one gets m_cloudColorL.
    m_cloudColorH = ToRgba(rgba);
}
void OvvPointColorOverrideMethod::GetPointCloudColorH(unsigned char rgba[4]) const {
    Copy(m_cloudColorH, rgba);
}
void OvvPointColorOverrideMethod::SetPointCloudColorL(const unsigned char rgba[4]) {
    m_cloudColorL = ToRgba(rgba);
}
void OvvPointColorOverrideMethod::GetPointCloudColorL(unsigned char rgba[4]) const {
    Copy(m_cloudColorL, rgba);
}
void OvvPointColorOverrideMethod::SetColorBarLineColor(const unsigned char rgba[4]) {
    m_colorBarLine = ToRgba(rgba);
}
void OvvPointColorOverrideMethod::GetColorBarLineColor(unsigned char rgba[4]) const {
    Copy(m_colorBarLine, rgba);
}
void OvvPointColorOverrideMethod::SetColorBarStringColor(const unsigned char rgba[4]) {
    m_colorBarString = ToRgba(rgba);
}
void OvvPointColorOverrideMethod::GetColorBarStringColor(unsigned char rgba[4]) const {
    Copy(m_colorBarString, rgba);
}

void OvvPointColorOverrideMethod::SetIntensityCustomRangeMin(std::uint16_t low, std::uint16_t high) {
    // The pair is kept as given, with no test that low is below high. The colouring below does not
    // read it; it scales intensities by m_intensityMin and m_intensityMax.
    m_customRangeMin[0] = low;
    m_customRangeMin[1] = high;
}
void OvvPointColorOverrideMethod::GetIntensityCustomRangeMin(std::uint16_t& low, std::uint16_t& high) const {
    low = m_customRangeMin[0];
    high = m_customRangeMin[1];
}
void OvvPointColorOverrideMethod::SetIntensityCustomRangeMax(std::uint16_t low, std::uint16_t high) {
    m_customRangeMax[0] = low;
    m_customRangeMax[1] = high;
}
void OvvPointColorOverrideMethod::GetIntensityCustomRangeMax(std::uint16_t& low, std::uint16_t& high) const {
    low = m_customRangeMax[0];
    high = m_customRangeMax[1];
}

// Boxes, planes and matrices

void OvvPointColorOverrideMethod::SetSelectBox(int box, const OvbBox& extents, const OvbMatrix4& matrix,
                                               const OvbMatrix4& matrixInv) {
    if (!IsSelectBox(box))
        return;
    // The extents are compared with tolerance 0, so the smallest change triggers a redraw. The
    // inverse is not compared: it is expected to belong to the matrix.
    if (!m_selectBoxes[box].IsEqualBox(extents, 0) || !m_selectBoxMatrices[box].IsEqualMatrix(matrix))
        InvalidateGLDepthAndColorBuffer();
    m_selectBoxes[box] = extents;
    m_selectBoxMatrices[box] = matrix;
    // The caller supplies the inverse and it is not checked here. It has to match the matrix,
    // because the inside tests use only the inverse.
    m_selectBoxInverses[box] = matrixInv;
    UpdateInstancePathSectionInv(box);
}

void OvvPointColorOverrideMethod::GetSelectBoxAll(OvbBox boxes[3], OvbMatrix4 matrices[3],
                                                  OvbMatrix4 inverses[3]) const {
    for (int box = 0; box < 3; ++box) {
        // Each of the three arrays may be null when the caller does not need it; one that is given
        // must have room for three entries.
        if (boxes)
            boxes[box] = m_selectBoxes[box];
        if (matrices)
            matrices[box] = m_selectBoxMatrices[box];
        if (inverses)
            inverses[box] = m_selectBoxInverses[box];
    }
}

void OvvPointColorOverrideMethod::SetClipPlanes(const OvvClipPlanes& planes) {
    m_clipPlanes = planes;
    // The product depends on the planes' own matrix, so it has to be formed again after the copy.
    UpdateInstancePathSectionInv_ClipPlanes();
}

void OvvPointColorOverrideMethod::UpdateInstancePathSectionInv(int box) {
    // With row vectors the left factor acts first: a cloud point goes through the instance path,
    // then into the box's own space, where the extents apply. The product must be renewed when
    // either factor changes.
    m_selectBoxLocal[box] = GetInstancePathMatrix() * m_selectBoxInverses[box];
}

void OvvPointColorOverrideMethod::UpdateInstancePathSectionInv_ClipPlanes() {
    // The planes' matrix is already part of this product, which is why the tests below call
    // IsInterferenceWithoutMatrix and do not apply it twice.
    m_clipPlanesLocal = GetInstancePathMatrix() * m_clipPlanes.GetMatrixInv();
}

void OvvPointColorOverrideMethod::UpdateMatrix(const OvmPointCloud* cloud, const OvbMatrix4& totalMatrix) {
    // The base has to go first: it stores the path matrix from which the helpers below build their
    // products.
    OvvPointColorOverrideMethodBase::UpdateMatrix(cloud, totalMatrix);
    for (int box = 0; box < 3; ++box)
        UpdateInstancePathSectionInv(box);
    UpdateInstancePathSectionInv_ClipPlanes();

    const OvbMatrix4& m = totalMatrix;
    // The height of a transformed point along a direction is linear in the untransformed point, so
    // its four coefficients are worked out once per cloud here. CalcDistanceWithInstPath then
    // needs no matrix product per point.
    if (m_heightDirection == kWorkPlane) {
        m_heightMatrix = m;
        const double* o = m_workPlaneOrigin;
        const double* n = m_workPlaneNormal;
        for (int i = 0; i < 3; ++i) {
            m_heightOrigin[i] = m.Value(i, 0) * o[0] + m.Value(i, 1) * o[1] + m.Value(i, 2) * o[2];
            m_heightDirectionForm[i] = m.Value(i, 0) * n[0] + m.Value(i, 1) * n[1] + m.Value(i, 2) * n[2];
        }
        m_heightDirectionForm[3] = m.Value(3, 0) * n[0] + m.Value(3, 1) * n[1] + m.Value(3, 2) * n[2];
    } else {
        // The direction's number serves as the matrix column, 0 to 2. That column holds what each
        // cloud axis, and in row 3 the shift, adds to the chosen coordinate.
        const int axis = std::clamp(static_cast<int>(m_heightDirection), 0, 2);
        for (int i = 0; i < 3; ++i) {
            m_heightOrigin[i] = 0;
            m_heightDirectionForm[i] = m.Value(i, axis);
        }
        m_heightDirectionForm[3] = m.Value(3, axis);
    }
}

float OvvPointColorOverrideMethod::CalcDistanceWithInstPath(const float p[3]) const {
    // With a matrix that only shifts by 10 in z, and z as direction, the form is (0, 0, 1, 10) and
    // the point (1, 2, 3) gives 10 + 3 = 13. With a work plane at z = 5 and normal (0, 0, 1) it
    // gives 10 + (3 - 5) = 8.
    double d = m_heightDirectionForm[3];
    for (int i = 0; i < 3; ++i)
        d += (p[i] - m_heightOrigin[i]) * m_heightDirectionForm[i];
    return static_cast<float>(d);
}

// The program path

bool OvvPointColorOverrideMethod::SetupDrawSetting(PointCloudDrawSetting* setting) {
    PointCloudDrawSetting& s = *setting;
    // The single colour outranks the per-cloud colour, in the same order as in OverridePointColor.
    const bool eachCloud = m_useEachCloud && !m_useColorOne;
    if (eachCloud) {
        // The per-cloud colour goes out as the one-colour rule with two different ends, set
        // further down. Original colours stay on, matching the other path, where a point's own
        // brightness picks the place between the ends.
        s.UseOriginalColor = true;
        s.UseIntensity = false;
        s.UseHeight = false;
        s.UseColorOne = true;
    } else {
        s.UseOriginalColor = m_useOriginal;
        s.UseIntensity = m_useIntensity;
        s.UseHeight = m_useHeight;
        s.UseColorOne = m_useColorOne;
        // The hue case keeps the grey flag as it was; the programs let hue win.
        const auto colours = [](UseColorSetColorsType type, bool& grey, bool& hue, bool& invert) {
            if (type == kHue) {
                hue = true;
                invert = false;
            } else {
                grey = true;
                invert = type == kGrayScaleInverted;
            }
        };
        // These calls raise the grey or hue flag but never lower the other, and the repeat flags
        // below are likewise only raised. The setting should therefore arrive with these flags
        // cleared, not filled from an earlier call.
        colours(m_intensityColors, s.IntencityGrayScale, s.IntencityHue, s.IntencityInvert);
        s.IntencityRange[0] = m_intensityMin;
        s.IntencityRange[1] = m_intensityMax;
        std::copy_n(ContrastRow(m_contrastCoefficient), kIntensityLevelNum, s.intensityTable);
        colours(m_heightColors, s.HeightGrayScale, s.HeightHue, s.HeightInvert);
        s.HeightRange[0] = m_heightBottom;
        s.HeightRange[1] = m_heightTop;
        bool* repeat[3] = {&s.HeightRepeat, &s.HeightNoRepeat, &s.HeightInRange};
        *repeat[std::clamp(static_cast<int>(m_heightRepeat), 0, 2)] = true;

        OvbCoord3 origin;
        OvbVector3 normal(0, 0, 0);
        if (m_heightDirection == kWorkPlane) {
            origin = OvbCoord3(m_workPlaneOrigin[0], m_workPlaneOrigin[1], m_workPlaneOrigin[2]);
            normal = OvbVector3(m_workPlaneNormal[0], m_workPlaneNormal[1], m_workPlaneNormal[2]);
        } else {
            double axis[3] = {};
            axis[std::clamp(static_cast<int>(m_heightDirection), 0, 2)] = 1;
            normal = OvbVector3(axis[0], axis[1], axis[2]);
        }
        // The inverse takes the plane from the space after the instance path back into the cloud's
        // own coordinates. The other path instead folds the forward matrix into its height form.
        origin = origin * GetInstancePathMatrixInv();
        normal = normal * GetInstancePathMatrixInv();
        for (int i = 0; i < 3; ++i) {
            s.HeightWorkPlaneOrigin[i] = static_cast<float>(origin[i]);
            s.HeightWorkPlaneNormal[i] = static_cast<float>(normal[i]);
        }
    }
    for (int box = 0; box < 3; ++box) {
        s.UseColorInSelectBox[box] = m_useSelectBox[box];
        s.selectBox[box] = m_selectBoxes[box];
        s.selectBoxMatrixInv[box] = m_selectBoxInverses[box];
        s.ColorInSelectBox[box] = m_selectBoxColors[box];
    }
    s.UseColorInClipPlanes = m_useClipPlanes;
    s.drawSegmentType = m_segmentType;
    // With the single colour both ends are equal, so a point's brightness makes no difference
    // between them.
    s.ColorOneH = eachCloud ? m_cloudColorH : m_colorOne;
    s.ColorOneL = eachCloud ? m_cloudColorL : m_colorOne;
    // Each plane is passed on, switched off or not; the enabled number beside it, 1 or 0, tells
    // which ones count. The equations are narrowed from double to float.
    for (int plane = 0; plane < OvvClipPlanes::kPlaneCount; ++plane) {
        double equation[4];
        m_clipPlanes.GetPlane(plane, equation);
        for (int c = 0; c < 4; ++c)
            s.ClipPlanesPlaneCoefficient[plane][c] = static_cast<float>(equation[c]);
        s.ClipPlanesPlaneEnabled[plane] = m_clipPlanes.IsEnabledPlane(plane) ? 1 : 0;
    }
    s.ColorInClipPlanes = m_clipPlanesColor;
    // The changer is a call made for each point on the processor, so its colours can come only
    // from OverridePointColor. The flag is lowered here but never raised.
    if (m_changer)
        s.shaderDrawAllowed = false;
    return true;
}

// The path without programs

bool OvvPointColorOverrideMethod::IsUseOnlyOriginalColor() const {
    // This looks at the switches alone, so it holds for the whole cloud. The overload below also
    // uses the node's states and can say yes for more nodes.
    return m_useOriginal && !m_useSelectBox[0] && !m_useSelectBox[1] && !m_useSelectBox[2] && !m_useIntensity &&
           !m_useHeight && !m_useEachCloud && !m_useColorOne && !m_useClipPlanes && !m_changer;
}

bool OvvPointColorOverrideMethod::IsUseOnlyOriginalColor(const long boxStates[3], long clipState) const {
    // A negative state means the node misses the box, so a box that is switched on does not matter
    // there. With box 0 on and its state -1, the answer can still be yes.
    for (int box = 0; box < 3; ++box) {
        if (m_useSelectBox[box] && boxStates[box] >= 0)
            return false;
    }
    if (m_useClipPlanes && clipState >= 0)
        return false;
    return m_useOriginal && !m_useIntensity && !m_useHeight && !m_useEachCloud && !m_useColorOne && !m_changer;
}

// The states mean 1 for a node wholly inside, 0 for one that may be cut, and -1 for one outside.
// They let OverridePointColor skip the test per point except where the state is 0.
void OvvPointColorOverrideMethod::CheckMMBox(const float min[3], const float max[3], unsigned char rgba[4],
                                             long boxStates[3], long& clipState) const {
    const OvbBox node(OvbCoord3(min[0], min[1], min[2]), OvbCoord3(max[0], max[1], max[2]));
    // Returns the axis-aligned bounds of the node's eight transformed corners. The boolean result
    // has meaning only for the clip planes, which are recognised by the address of the matrix, so
    // the member itself must be passed and not a copy.
    const auto cornersThrough = [&](const OvbMatrix4& m, OvbBox& bounds) {
        bool allInside = true;
        for (char corner = 0; corner < OvbBox::kCornerCount; ++corner) {
            const OvbCoord3 q = node.GetCorner(corner) * m;
            bounds = corner == 0 ? OvbBox(q, q) : (bounds += OvbBox(q, q));
            allInside &= &m == &m_clipPlanesLocal ? m_clipPlanes.IsInterferenceWithoutMatrix(q) : false;
        }
        return allInside;
    };
    for (int box = 0; box < 3; ++box) {
        if (!m_useSelectBox[box]) {
            // The 1 is only a filler for a box that is switched off; the readers of the states
            // look at the switch first.
            boxStates[box] = 1;
            continue;
        }
        const OvbBox& select = m_selectBoxes[box];
        const OvbCoord3 centre = node.GetCenter() * m_selectBoxLocal[box];
        const double reach = (node.GetMax() - node.GetMin()).Length() + (select.GetMax() - select.GetMin()).Length();
        if ((centre - select.GetCenter()).LengthSQ() > reach * reach)
            continue;
        OvbBox bounds;
        cornersThrough(m_selectBoxLocal[box], bounds);
        // When both extreme corners of the bounds lie in the select box, so does the whole node.
        // The later states are then left alone: OverridePointColor stops at this box at the latest
        // and does not reach them.
        if (Within(bounds.GetMin(), select) && Within(bounds.GetMax(), select)) {
            Copy(m_selectBoxColors[box], rgba);
            boxStates[box] = 1;
            return;
        }
        // The bounds of a turned node can be larger than the node, so 0 may also be given to a
        // node that does not touch the box. The test per point settles that.
        if (bounds.IsInterference(select)) {
            boxStates[box] = 0;
            Copy(m_selectBoxColors[box], rgba);
        } else {
            boxStates[box] = -1;
        }
    }
    if (!m_useClipPlanes) {
        clipState = 1;
        return;
    }
    OvbBox bounds;
    if (cornersThrough(m_clipPlanesLocal, bounds)) {
        Copy(m_clipPlanesColor, rgba);
        clipState = 1;
    } else if (m_clipPlanes.IsInterferenceWithoutMatrix(bounds)) {
        Copy(m_clipPlanesColor, rgba);
        clipState = 0;
    } else {
        clipState = -1;
    }
}

bool OvvPointColorOverrideMethod::OverridePointColor(const long boxStates[3], long clipState, int index,
                                                     unsigned char rgba[4]) const {
    // A colour takes four bytes per point and a position three floats. The pointers stay null
    // without an array, and each use below allows for that.
    const unsigned char* own = m_colors ? m_colors + 4 * index : nullptr;
    const float* position = m_positions ? m_positions + 3 * index : nullptr;
    if (m_changer) {
        const std::uint16_t* intensity = m_intensities ? m_intensities + index : nullptr;
        // If the changer declines by returning false, the point falls through to the ordinary
        // rules.
        if (m_changer->ChangeColor(own, intensity)) {
            std::copy_n(m_changer->GetColorPtr(), 4, rgba);
            return true;
        }
    }
    // The lowest box number wins where boxes overlap. In a cut node, state 0, a point without
    // position data counts as outside.
    for (int box = 0; box < 3; ++box) {
        if (!m_useSelectBox[box])
            continue;
        const bool inside =
            boxStates[box] == 1 ||
            (boxStates[box] == 0 && position && Within(Transform(position, m_selectBoxLocal[box]), m_selectBoxes[box]));
        if (inside) {
            Copy(m_selectBoxColors[box], rgba);
            return true;
        }
    }
    if (m_useClipPlanes) {
        // The point is tested one by one only in a cut node, as for the boxes, but against the
        // planes in their own space.
        const bool inside =
            clipState == 1 || (clipState == 0 && position &&
                               m_clipPlanes.IsInterferenceWithoutMatrix(Transform(position, m_clipPlanesLocal)));
        if (inside) {
            Copy(m_clipPlanesColor, rgba);
            return true;
        }
    }
    if (m_useColorOne) {
        Copy(m_colorOne, rgba);
        return true;
    }
    if (m_useEachCloud) {
        // The sum of red, green and blue runs from 0 to 765 and weights the two ends, alpha
        // included. Pure red has s = 255, so ends of 0 and 255 give 255 * 255 / 765 = 85. Without
        // colours a point counts as white.
        const int s = own ? own[0] + own[1] + own[2] : 765;
        for (int c = 0; c < 4; ++c)
            rgba[c] = static_cast<unsigned char>((m_cloudColorL[c] * (765 - s) + m_cloudColorH[c] * s) / 765);
        return true;
    }
    // An empty intensity range would make IntensityColor divide by zero. The function leaves here
    // with rgba untouched, whichever of the mixed sources are on.
    if (m_intensityMax == m_intensityMin)
        return false;
    // Returning false tells the caller that no single rule fixed the colour, though rgba has been
    // filled with the mix.
    MixColor(index, rgba);
    return false;
}

bool OvvPointColorOverrideMethod::IntensityColor(int index, bool withOwnColour, unsigned char rgb[3]) const {
    if (!m_intensities)
        return false;
    // Values outside the range are held at its ends. With a range of 100 to 300, an intensity of
    // 151 gives v = 51: grey is 255 * 51 / 200 = 65, and the hue angle is 76.5 beside an own
    // colour but 76 without one.
    const int value = m_intensities[index];
    const int range = m_intensityMax - m_intensityMin; // Not 0: OverridePointColor returns before.
    const int v = value < m_intensityMin ? 0 : value > m_intensityMax ? range : value - m_intensityMin;
    if (m_intensityColors == kHue) {
        // Without a colour of its own the hue goes in whole degrees.
        const int wholeDegrees = 300 * v / range;
        const double h = withOwnColour ? static_cast<double>(300.0f * static_cast<float>(v) / static_cast<float>(range))
                                       : static_cast<double>(wholeDegrees);
        Hue(h, rgb);
    } else {
        const unsigned g = 255u * static_cast<unsigned>(v) / static_cast<unsigned>(range);
        std::fill_n(rgb, 3, static_cast<unsigned char>(m_intensityColors == kGrayScaleInverted ? 255 - g : g));
    }
    // The contrast table is applied last, to the finished bytes, so it also acts on inverted greys
    // and on each channel of a hue.
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<unsigned char>(ContrastValue(rgb[c], m_contrastCoefficient));
    return true;
}

bool OvvPointColorOverrideMethod::HeightColor(int index, unsigned char rgb[3]) const {
    if (!m_positions)
        return false;
    const double d = CalcDistanceWithInstPath(m_positions + 3 * index);
    const double range = static_cast<double>(m_heightTop) - m_heightBottom;
    // Folds an offset into the scale. std::fmod keeps the sign of its first argument, so with a
    // range of 10 an offset of -3 gives -3 and is lifted to 7, while 23 gives 3.
    const auto reduce = [&](double offset) {
        if (!(range > 0))
            return 0.0; // An empty scale puts every point at its start.
        double t = std::fmod(offset, range);
        return t < 0 ? t + range : t;
    };
    enum { kScale, kTop, kBottom } where = kScale;
    double t = 0;
    // Outside the scale a repeating one wraps around, an in-range one gives the point no height
    // colour, and the remaining kind holds it at the nearer end.
    if (m_heightRepeat != kRepeat && d > m_heightTop) {
        if (m_heightRepeat == kInRangeOnly)
            return false;
        where = kTop;
    } else if (m_heightRepeat != kRepeat && d < m_heightBottom) {
        if (m_heightRepeat == kInRangeOnly)
            return false;
        where = kBottom;
    } else {
        t = reduce(d - m_heightBottom);
    }
    if (m_heightColors == kHue) {
        if (where == kTop)
            t = range - 1;
        else if (where == kBottom)
            t = 0;
        Hue(range > 0 ? t * 300 / range : 0, rgb);
        return true;
    }
    // Grey grows evenly along the scale: with a range of 10 and t = 5 it is floor(127.5) = 127.
    // Points below the scale, and those on an empty one, keep 0 before any inversion.
    int grey = 0;
    if (where == kTop)
        grey = 255;
    else if (where == kScale && range > 0)
        grey = static_cast<int>(std::floor(static_cast<float>(t) * 255.0f * (1.0f / static_cast<float>(range))));
    std::fill_n(rgb, 3, static_cast<unsigned char>(m_heightColors == kGrayScaleInverted ? 255 - grey : grey));
    return true;
}

bool OvvPointColorOverrideMethod::MixColor(int index, unsigned char rgba[4]) const {
    // The own colour needs the switch, the array and a cloud that says it uses colours. An array
    // alone is not enough here, unlike in the per-cloud blend.
    const unsigned char* own =
        m_useOriginal && m_colors && CloudHasColors(GetPointCloud()) ? m_colors + 4 * index : nullptr;
    unsigned char intensity[3];
    const bool hasIntensity = m_useIntensity && IntensityColor(index, own != nullptr, intensity);
    unsigned char height[3];
    const bool hasHeight = m_useHeight && HeightColor(index, height);

    // Only sources that delivered a colour are collected, so a missing one does not darken the
    // average.
    const unsigned char* sources[3];
    int count = 0;
    if (own)
        sources[count++] = own;
    if (hasIntensity)
        sources[count++] = intensity;
    if (hasHeight)
        sources[count++] = height;
    if (count == 0) {
        // Dark grey appears only if original or intensity colours were wanted and height is off;
        // in the other cases the point turns white.
        const bool wanted = m_useOriginal || m_useIntensity;
        const unsigned char grey = wanted && !m_useHeight ? kNoDataGrey : 255;
        rgba[0] = rgba[1] = rgba[2] = m_useHeight && !wanted ? 255 : grey;
        rgba[3] = 255;
        return false;
    }
    // Each channel is the plain average, rounded down. An own colour of (200, 100, 0) with an
    // intensity grey of 101 gives (150, 100, 50).
    for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += sources[i][c];
        rgba[c] = static_cast<unsigned char>(sum / count);
    }
    // The computed sources count as opaque. An own alpha of 128 with one further source gives (128
    // + 255) / 2 = 191.
    rgba[3] = own ? static_cast<unsigned char>((own[3] + 255 * (count - 1)) / count) : 255;
    return false;
}

} // namespace ovbase
