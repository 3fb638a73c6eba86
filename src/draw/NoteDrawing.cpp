#include "draw/GlScopes.h"
#include "draw/ManagerState.h"
#include "draw/OverlayText.h"
#include "ovbase/draw/OvuFunc.h"
#include "ovbase/draw/OvvNoteDrawSetting.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/model/OvmRefPoint.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Image.h"

#include <GL/glu.h>

#include <cmath>

// One note: a leader from its point to its label, the label's text and its symbol icon, facing the screen.
namespace ovbase {
namespace {

constexpr int kIconSide = 32;
constexpr double kMinFrustumHeight = 1e-6;
constexpr float kOnTopDepth = 0.999999f; ///< Raster z that puts the text in front of everything.
constexpr int kMarkHalfSide = 5;
/// Pixels from the view beyond which a point is far off it. An anchor beside the eye's plane projects arbitrarily far,
/// past what an int holds.
constexpr double kFarOffPixels = 1e6;

struct Rgba {
    float rgba[4];

    explicit Rgba(const unsigned char bytes[4]) {
        for (int i = 0; i < 4; ++i)
            rgba[i] = bytes[i] / 255.0f;
    }
    void Use() const { glColor4fv(rgba); }
};

/// A point of the note's frame: along U, along V, and along their normal.
OvbCoord3 LocalFramePoint(const OvbCoord3& origin, OvbVector3 u, OvbVector3 v, const OvbCoord3& offsets) {
    OvbVector3 w = u * v;
    if (w.Length() >= std::numeric_limits<double>::min())
        w.Normalize();
    return origin + u.Normalize() * offsets.x() + v.Normalize() * offsets.y() + w * offsets.z();
}

/// Normalised device coordinates of a point in drawing units.
OvbCoord3 ToDevice(const OvbCoord3& point, const OvbMatrix4& modelview, const OvbMatrix4& projection) {
    const OvbMatrix4 toClip = modelview * projection;
    double clip[4] = {};
    const double in[4] = {point.x(), point.y(), point.z(), 1};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row)
            clip[column] += in[row] * toClip.Value(row, column);
    }
    if (clip[3] == 0)
        return {2, 2, 2}; // Outside.
    return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
}

bool InsideVolume(const OvbCoord3& ndc) {
    return std::abs(ndc.x()) <= 1 && std::abs(ndc.y()) <= 1 && std::abs(ndc.z()) <= 1;
}

/// Loads the note's symbol icon at `side` pixels, when its name or size changed. A name that would lead out of the
/// symbol folder is not followed.
void RefreshIcon(OvmNote& note, int side) {
    const std::wstring& name = note.OnGetSymbol();
    if (name.empty() || (!note.IsSymbolDirty() && note.GetSymbolIconBaseSize() == side))
        return;
    note.SetSymbolDirty(false);
    if (!platform::IsPlainName(platform::SystemPath(name))) {
        LogWarning("a note's symbol name leaves the symbol folder");
        return;
    }
    const platform::SystemPath folder(note.GetUserSymbolPath());
    std::optional<platform::RgbaImage> image;
    for (const platform::SystemPath& path : {folder / "System" / name, folder / name}) {
        // Picks the symbol image that is drawn.
        if (platform::FoundFile(path) && (image = platform::ReadImage(path)))
            break;
    }
    if (!image)
        return;
    // Only PNG symbols are drawn with their transparency.
    const bool keepAlpha = name.size() > 4 && name.ends_with(L".png");
    std::vector<std::uint8_t> rgba;
    std::int32_t height = 0, width = 0;
    OvuFunc::CreateVariableSizeSymbolIcon(*image, side, rgba, height, width, keepAlpha);
    note.SwapSymbolBinIcon(rgba);
    note.SetSymbolIconHeight(height);
    note.SetSymbolIconWidth(width);
}

/// Sets the raster position at a window pixel (y upwards), also outside the viewport, at a depth.
bool MoveRasterTo(double windowX, double windowY, float rasterZ) {
    const GlViewport viewport = GlViewport::Current();
    const ScreenPoint centre{viewport.x + viewport.width / 2, viewport.y + viewport.height / 2};
    const ScreenModeScope screen;
    glRasterPos3f(static_cast<float>(centre.x - viewport.x), static_cast<float>(centre.y - viewport.y), rasterZ);
    if (!GlInteger(GL_CURRENT_RASTER_POSITION_VALID))
        return false;
    glBitmap(0, 0, 0, 0, static_cast<float>(windowX - centre.x), static_cast<float>(windowY - centre.y), nullptr);
    return true;
}

} // namespace

bool OvvDrawMethodManager::DrawOneNote(int viewId, const OvbMatrix4& projectMatrix, OvmNote* note, bool highlight) {
    if (!note)
        return false;
    if (!highlight && !note->IsShowForDraw())
        return true;
    // In double: on a survey grid a float anchor is off by up to half a metre, enough to fall on a section's far side.
    const OvbCoord3 position = note->OnGetPosition();
    const OvvClipPlanes& planes = GetClipPlanes(viewId);
    if (planes.IsEnabledAtLeastOne() && !planes.IsInterference(position * projectMatrix))
        return true;

    const OvvDrawMethodManagerViewInfo& camera = GetViewInfo(viewId);
    const OvvNoteDrawSetting& setting = note->GetNoteDrawSettingForDraw();
    unsigned char highlightBytes[4];
    GetHighlightColor(highlightBytes);
    const Rgba fontColor(highlight ? highlightBytes : setting.GetFontColorRGBA());
    const Rgba backColor(highlight ? highlightBytes : setting.GetBackColorRGBA());
    const Rgba leaderColor(highlight ? highlightBytes : setting.GetLeaderColorRGBA());
    // Unlit: a label and its leader keep their colours under the host's lights.
    const PassStateScope state({.depthTest = highlight, .blended = true});

    // In drawing units. Far from the origin, relative to the anchor, so that single precision is enough.
    const double scale = GetDrawScale();
    const OvbCoord3 anchorAbsolute = position * projectMatrix * scale;
    const OvbCoord3 labelAbsolute =
        LocalFramePoint(position, note->OnGetVectorU(), note->OnGetVectorV(), note->OnGetUVPosition()) * projectMatrix *
        scale;
    const bool huge = IsHugeCoordinate();
    const OvbVector3 origin = huge ? anchorAbsolute - OvbCoord3() : OvbVector3();
    const OvbMatrix4 modelview = OvbMatrix4().Translate(origin) * camera.GetModelviewMatrix();
    const OvbCoord3 anchorLocal = anchorAbsolute - origin;
    const OvbCoord3 labelLocal = labelAbsolute - origin;

    const bool perspective = camera.GetProjection() == OvvDrawMethodManagerViewInfo::Projection::Perspective;
    if (!highlight && perspective && IsHideFarNote()) {
        const bool secondEye = camera.GetRenderTarget() == OvvDrawMethodManagerViewInfo::RenderTarget::FirstEye;
        const OvbCoord3 eye =
            labelAbsolute * (secondEye ? camera.GetModelviewMatrixOfSecondEye() : camera.GetModelviewMatrix());
        if ((eye - OvbCoord3()).Length() > scale * GetNoteDisplayRange())
            return true;
    }

    const GlViewport viewport = GlViewport::Current();
    double textPixels = setting.GetTextHeight();
    const bool realSize = setting.GetNoteFontMode() == 1;
    if (IsExternalNoteFontSizeReal() || realSize) {
        const double frustumHeight = camera.GetFrustumTop() - camera.GetFrustumBottom();
        if (frustumHeight < kMinFrustumHeight)
            return false;
        double perUnit = viewport.height / frustumHeight;
        if (perspective) {
            const double depth = -(labelAbsolute * camera.GetModelviewMatrix()).z();
            if (depth <= 0)
                return true; // At or behind the eye: there is no size to give it.
            perUnit *= camera.GetFrustumNear() / depth;
        }
        textPixels = (IsExternalNoteFontSizeReal() ? setting.GetTextHeight() : setting.GetTextRealHeight()) * perUnit;
        if (!(textPixels >= 1)) // Also for a height that is not a number.
            return true;
    }

    const std::optional<ModelviewScope> local =
        huge ? std::optional<ModelviewScope>(std::in_place, modelview) : std::nullopt;
    leaderColor.Use();
    glLineWidth(static_cast<float>(setting.GetLineWeight() * 0.01));
    glBegin(GL_LINE_STRIP);
    glVertex3d(anchorLocal.x(), anchorLocal.y(), anchorLocal.z());
    glVertex3d(labelLocal.x(), labelLocal.y(), labelLocal.z());
    glEnd();

    const OvbMatrix4& projection = camera.GetProjectionMatrix();
    const auto toPixel = [&](const OvbCoord3& ndc) {
        return OvbCoord3((ndc.x() + 1) * viewport.width / 2, viewport.height / 2.0 - ndc.y() * viewport.height / 2,
                         ndc.z());
    };
    const OvbCoord3 mark = toPixel(ToDevice(anchorLocal, modelview, projection));
    // Not for a mark far off the view, nor for one that is not a number.
    if ((IsExternalNoteShowReferencePosition() || setting.IsShowReferencePosition()) &&
        std::abs(mark.x()) < kFarOffPixels && std::abs(mark.y()) < kFarOffPixels) {
        const int x = static_cast<int>(mark.x()), y = static_cast<int>(mark.y());
        const auto z = static_cast<float>(-mark.z());
        const ScreenModeScope screen;
        glBegin(GL_LINE_STRIP);
        for (const auto& [dx, dy] : {std::pair{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}})
            glVertex3f(static_cast<float>(x + dx * kMarkHalfSide), static_cast<float>(y + dy * kMarkHalfSide), z);
        glEnd();
    }

    const OvbCoord3 labelDevice = ToDevice(labelLocal, modelview, projection);
    if (!InsideVolume(labelDevice))
        return true;
    const OvbCoord3 label = toPixel(labelDevice);

    const int iconSide =
        realSize ? static_cast<int>(std::min<double>(2 * textPixels, GetIconBitmapMaxSideLength())) : kIconSide;
    RefreshIcon(*note, iconSide);
    const bool hasIcon =
        !note->OnGetSymbol().empty() && note->GetSymbolIconHeight() > 0 && note->GetSymbolIconWidth() > 0;

    if (setting.IsShowText()) {
        OvvStringBitmap bitmap = *note->GetStringBitmap();
        // One that the host set, and that is short of its rows, is rendered again rather than read past its end.
        if (bitmap.builtHeight != textPixels || !bitmap.HoldsItsRows())
            bitmap = {};
        if (bitmap.IsEmpty() && RenderOverlayText(note->OnGetText(), textPixels, textPixels * 0.5, bitmap, nullptr,
                                                  false, OvvDrawMethodManager::FrameType::kNone))
            note->SetStringBitmap(bitmap);
        if (!bitmap.IsEmpty()) {
            const int x = static_cast<int>(label.x()), y = static_cast<int>(label.y());
            if (setting.IsShowBackGround()) {
                backColor.Use();
                FillPixelRect({x, y - bitmap.height, x + bitmap.width, y});
                if (hasIcon)
                    FillPixelRect({x - iconSide, y - iconSide, x, y});
            }
            fontColor.Use();
            double window[3] = {};
            double glModelview[16], glProjection[16];
            GLint glViewport[4];
            glGetDoublev(GL_MODELVIEW_MATRIX, glModelview);
            glGetDoublev(GL_PROJECTION_MATRIX, glProjection);
            glGetIntegerv(GL_VIEWPORT, glViewport);
            gluProject(labelLocal.x(), labelLocal.y(), labelLocal.z(), glModelview, glProjection, glViewport,
                       &window[0], &window[1], &window[2]);
            const float rasterZ = note->GetForceDrawBitmapTop() ? kOnTopDepth : static_cast<float>(-labelDevice.z());
            if (MoveRasterTo(window[0], window[1], rasterZ)) {
                glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
                glBitmap(bitmap.width, bitmap.height, 0, 0, 0, 0, bitmap.bits.data());
                glPopClientAttrib();
            }
        }
    }

    if (hasIcon) {
        const std::vector<unsigned char>& icon = note->GetSymbolBinIcon();
        const int width = note->GetSymbolIconWidth(), height = note->GetSymbolIconHeight();
        if (icon.size() >= std::size_t{4} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
            const double windowX = static_cast<int>(label.x()) - width + viewport.x;
            const double windowY = viewport.y + viewport.height - static_cast<int>(label.y());
            if (MoveRasterTo(windowX, windowY, 0)) {
                glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
                glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, icon.data());
                glPopClientAttrib();
            }
        }
    }
    return true;
}

} // namespace ovbase
