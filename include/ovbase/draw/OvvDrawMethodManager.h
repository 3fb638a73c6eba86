#pragma once

#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/draw/OvvDisplaySettings.h"
#include "ovbase/draw/OvvDrawMethodManagerSectionExInfo.h"
#include "ovbase/draw/OvvDrawMethodManagerThreadStatus.h"
#include "ovbase/draw/OvvDrawMethodManagerViewInfo.h"
#include "ovbase/draw/OvvDrawMethodManagerViewStatus.h"
#include "ovbase/draw/OvvSensorDisplaySettings.h"
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFilesManagerEventListener.h"
#include "ovbase/shared/OvmShape.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovbase {

class OvmHighlightBox;
class OvmNote;
class OvuGridPointCloudInfoManager;
class OvuVisitPoints;
class OvvBackground;
class OvvDwgModelDrawStatus;
class OvvDynamicSensorDrawMethod;
class OvvGeomap;
class OvvGeomapInfo;
class OvuExternalNoteCustomizer;
class OvvImageElementDrawMethod;
class OvvPointCloudDrawMethod;
class OvvPointColorOverrideMethod;
class OvvRefModelDrawMethod;
class OvvRefModelDrawStatus;
class OvvRefPointDrawMethod;
class OvvShapeDrawMethodInterface;
class OvvSymbol;
class OvvTextureManager;
class OvvViewCondition;
struct ManagerState;

/// Draws the loaded projects into the host's OpenGL views.
///
/// The host gives it a ViewInfoGetter and registers its views. For each frame, with the view's context current and its
/// viewport and both matrices loaded, it calls DrawBackground, DrawFilesManager and DrawSymbols. Everything is called
/// on the thread that owns the contexts. An unknown view id is logged and gives a harmless answer.
class OVBASE_API OvvDrawMethodManager : public OrvaneBaseEnvEventListener,
                                        public OvmFilesManagerEventListener,
                                        public OvvDisplaySettings,
                                        public OvvSensorDisplaySettings {
public:
    using ViewInfoGetter = OvvDrawMethodManagerViewInfo::ViewInfoGetter;

    enum DrawTarget : int { kDrawNothing = 0, kDrawOpaque = 1, kDrawTransparent = 2, kDrawAll = 3 };
    /// The frame drawn behind an overlay text.
    enum class FrameType : int { kNone = 0, kCircle = 1, kRectangle = 2 };

    /// For a derived manager that draws sections.
    enum class SectionExMode : int {};

    /// One drawing in memory-saving mode, so that the buffers of the oldest can be freed.
    struct DrawNumberInfo {
        int drawNumber = 0;
        std::uint64_t pointNum = 0; ///< Points held in buffers that were last drawn under this number.
        std::uint32_t startTick = 0;
        std::uint32_t endTick = 0;
    };

    /// Holds the point-cloud drawing lock, which keeps grid tiles from coming and going under a pass. Re-entrant.
    class OVBASE_API CriticalSectionForDrawPointCloud {
    public:
        explicit CriticalSectionForDrawPointCloud(bool lock = true);
        CriticalSectionForDrawPointCloud(const CriticalSectionForDrawPointCloud&) = delete;
        CriticalSectionForDrawPointCloud& operator=(const CriticalSectionForDrawPointCloud&) = delete;
        virtual ~CriticalSectionForDrawPointCloud();

    private:
        const bool m_locked;
    };

    /// The same, but gives up after a time; a worker also gives up when it is asked to suspend.
    class OVBASE_API TryCriticalSectionForDrawPointCloud {
    public:
        explicit TryCriticalSectionForDrawPointCloud(std::uint32_t timeoutMs, bool lock = true);
        TryCriticalSectionForDrawPointCloud(const TryCriticalSectionForDrawPointCloud&) = delete;
        TryCriticalSectionForDrawPointCloud& operator=(const TryCriticalSectionForDrawPointCloud&) = delete;
        virtual ~TryCriticalSectionForDrawPointCloud();

        /// Also true when no lock was asked for.
        bool IsAcquired() const { return m_locked || !m_wanted; }

    private:
        const bool m_wanted;
        const bool m_locked;
    };

    /// Something translucent that the opaque pass put off, to be blended over the rest farthest first. The manager
    /// owns it until its transparent pass, or the next opaque pass, is over.
    class OVBASE_API TransparentDrawElementInterface {
    public:
        TransparentDrawElementInterface() = default;
        TransparentDrawElementInterface(const TransparentDrawElementInterface&) = delete;
        TransparentDrawElementInterface& operator=(const TransparentDrawElementInterface&) = delete;
        virtual ~TransparentDrawElementInterface() = default;

        virtual void Draw(OvvDrawMethodManager& manager, int viewId) = 0;
    };

    /// The host's side of grid tiles whose files are missing: it may fetch them. Called from any drawing thread.
    class OVBASE_API GridPocRequestListener {
    public:
        GridPocRequestListener() = default;
        GridPocRequestListener(const GridPocRequestListener&) = default;
        GridPocRequestListener& operator=(const GridPocRequestListener&) = default;
        virtual ~GridPocRequestListener() = default;

        /// The tile file of this full path is needed and does not exist.
        virtual void NotifyGridPointCloudRequest(const std::wstring& fileName) = 0;
        virtual bool IsNowDownloadingGridPointCloud(const std::wstring& fileName) = 0;
    };

    /// Visits the tiles of grid cells of one grid-tile manager.
    class OVBASE_API VisitDrawGridOperationInterface {
    public:
        explicit VisitDrawGridOperationInterface(OvuGridPointCloudInfoManager* grid) : m_grid(grid) {}
        VisitDrawGridOperationInterface(const VisitDrawGridOperationInterface&) = default;
        VisitDrawGridOperationInterface& operator=(const VisitDrawGridOperationInterface&) = default;
        virtual ~VisitDrawGridOperationInterface() = default;

        /// The tile of cell (x, y) of the level, and those of the cells within the ranges around it.
        virtual void Visit(int level, int x, int rangeX, int y, int rangeY) = 0;
        OvuGridPointCloudInfoManager* GetGridPointCloudInfoManager() const { return m_grid; }

    private:
        OvuGridPointCloudInfoManager* m_grid;
    };

    /// While printing, takes the tiles that the screen-area search chooses into a view's drawn list, except those
    /// that the camera cell's visit lists already.
    class SearchDrawGridOperation;

    /// A view as the CAD library sees it; the manager makes one for each view.
    class OVBASE_API HbxViewBase {
    public:
        HbxViewBase() = default;
        HbxViewBase(const HbxViewBase&) = delete;
        HbxViewBase& operator=(const HbxViewBase&) = delete;
        virtual ~HbxViewBase() = default;
    };

    /// A polygon of the restricted draw area: model x and y (mm), stored closed.
    using ValidAreaPolygon = std::vector<std::pair<double, double>>;

    static constexpr int MAX_VIEW_NUM = 256;

    OvvDrawMethodManager();
    OvvDrawMethodManager(const OvvDrawMethodManager&) = delete;
    OvvDrawMethodManager& operator=(const OvvDrawMethodManager&) = delete;
    /// Destroy it with the views' context current. Workers call virtual operations, so a derived manager calls
    /// ResetDrawMethodManager in its own destructor.
    ~OvvDrawMethodManager() override;

    // Views

    /// With `owns`, the getter is deleted when it is replaced and with the manager.
    void SetViewInfoGetter(ViewInfoGetter* getter, bool owns = true);
    ViewInfoGetter* GetViewInfoGetter() const;

    /// The new view's id, counted from 0; -1 beyond MAX_VIEW_NUM.
    int RegisterNewViewID(bool tempView = false, bool nearFarSwapModeDuringOrtho = false);
    int GetViewNum() const;
    /// Forgets all views.
    void ResetDrawMethodManager();
    /// Frees the views' OpenGL objects, while their context is current. They are made again when next needed.
    void CleanGLRC();

    /// On a background worker, these two answer with the copy taken when it was asked to draw.
    const OvvDrawMethodManagerViewInfo& GetViewInfo(int viewId) const;
    const OvvClipPlanes& GetClipPlanes(int viewId) const;
    const std::vector<OvvDrawMethodManagerViewInfo>& GetAllViewInfo() const;

    /// The map background; each view's record is reached through OvvGeomap::WithGeomapInfo. The forwarders are
    /// false without a map object.
    OvvGeomap* GetGeomap() const;
    /// Each view's map record, as it is now: the map's worker shares them, so this is a copy taken under its lock.
    /// Empty without a map object.
    std::vector<OvvGeomapInfo> GetAllGeomapInfo() const;
    /// One view's map record, copied like those; empty, with an error entry, for a view that is not registered.
    std::optional<OvvGeomapInfo> GetGeomapInfo(int viewId) const;
    static bool IsLoadedProjDll();
    bool IsValidEpsg(int code) const;
    bool SetGeomapEpsg(int code);
    bool SetGeomapPrintLicense(bool print);
    bool ClearGeomapCacheFile();
    bool GetGeomapCacheDirectorySize(std::uint64_t& bytes);

    const OvvDrawMethodManagerViewStatus& GetViewStatus(int viewId) const;
    OvvDrawMethodManagerViewStatus& ModifyViewStatus(int viewId);
    const std::deque<OvvDrawMethodManagerViewStatus>& GetAllViewStatus() const;

    /// Any id that is not a worker's gives the record of the thread that draws the frames.
    const OvvDrawMethodManagerThreadStatus& GetThreadStatus(int threadId) const;
    OvvDrawMethodManagerThreadStatus& ModifyThreadStatus(int threadId);
    const OvvDrawMethodManagerThreadStatus& GetThreadStatusForMain() const;

    bool IsInViewOperating(int viewId) const;
    /// Also true on the frames' thread (a negative `threadId`) after the mouse moved in quick-response mode.
    bool IsViewOperatingForDraw(int threadId, int viewId) const;

    /// Passed on to the getter.
    bool InterruptDrawing(int viewId) const;
    void InvalidateView(int viewId);
    void GetTargetViewForProgressiveDraw(std::vector<int>& viewIds) const;

    // Frames

    /// The view's background, before the scene. False for an unknown view.
    bool DrawBackground(int viewId);
    /// Draws all projects, or one. True also when drawing is stopped or there is nothing to draw.
    bool DrawFilesManager(int viewId, DrawTarget target = kDrawAll);
    bool Draw(int viewId, OvmFiles* files, DrawTarget target = kDrawAll);
    /// The ids of the projects that the view's last frame drew, of those still there: the ones that picks and visits
    /// through the view search. Before the view's first frame, or for no view, the registry's projects to draw.
    void GatherDrawFilesID(int viewId, std::vector<int>& ids) const;

    /// Every symbol over the scene, the colour bar among them. Always true.
    bool DrawSymbols(int viewId);

    /// Applies what a project file says is shown, and in which mode.
    void SetCondition(const OvvViewCondition& condition);

    /// Drawing coordinates are model coordinates (mm) times this.
    void SetDrawScale(double scale);
    double GetDrawScale() const;
    void SetDrawScaleUnitString(const std::wstring& unit);
    const std::wstring& GetDrawScaleUnitString() const;

    /// Whether some view's camera is further from the origin than the threshold.
    bool IsHugeCoordinate() const;
    static void SetHugeCoordinateThreshold(double distance) { s_dHugeCoordinateThreshold = distance; }
    static double GetHugeCoordinateThreshold() { return s_dHugeCoordinateThreshold; }

    /// Printing and complete drawing know no time limit and no interruption.
    void SetPrinting(bool on);
    bool IsPrinting() const;
    void SetCompleteDrawMode(bool on);
    bool IsCompleteDrawMode() const;
    /// Pixels of the print for each pixel of the screen.
    void SetPrintingScreenRate(float rate);
    float GetPrintingScreenRate() const;

    /// Sets OpenGL's line width.
    void SetLineWeightByTable(LineWeight weight) const;

    void SetNowDrawing(bool on);
    bool IsNowDrawing() const;
    /// Frames do nothing while this is set or a stop guard lives.
    void SetStopDrawing(bool on);
    bool IsStopDrawing() const;

    void SetQuickResponseMode(bool on);
    bool IsQuickResponseMode() const;
    /// Makes the rest of the running frame hurry as if its view were operated.
    void SetQuickResponseAndMouseMoved(bool on);
    bool IsQuickResponseAndMouseMoved() const;

    // Translucent things

    /// In perspective views, what lies farther than this eye-space z (negative ahead) is drawn opaque. By default
    /// everything translucent is blended.
    void SetTransparentDisplayRange(double z);
    double GetTransparentDisplayRange() const;
    /// Whether a highlight box is drawn: always, unless it stands for an element whose kind is shown.
    bool IsDrawTargetHighlightBox(const OvmHighlightBox& box) const;

    // The restricted draw area

    /// As the display setting, and a change redraws every view and asks for the repaints.
    void SetRestrictDrawAreaMode(bool on);
    /// Closes each polygon; one with fewer than three corners becomes empty, and so, logged, does one with a corner
    /// that is not a finite number. Stops drawing while it changes.
    void SetValidAreaForRestrictDraw(const std::vector<ValidAreaPolygon>& polygons);
    const std::vector<ValidAreaPolygon>& GetValidAreaForRestrictDraw() const;
    /// The area as an image: 4096 pixels square, 4 bytes a pixel (blue, green, red, alpha), white inside and opaque
    /// black outside, rows from the lowest y up. A model point (X, Y) lies at ((X, Y) - origin) * scale in the unit
    /// square. Without polygons, or when they span more than a double holds (logged), one black pixel.
    void CreateValidAreaImageForRestrictDraw(int& width, int& height, std::vector<unsigned char>& pixels, double& scale,
                                             std::pair<double, double>& origin) const;
    /// Whether the square cell from (x, y), `width` on a side, touches the area, or lies wholly in it; the members
    /// answer true while the restricted mode is off.
    bool IsGridDataInValidAreaForRestrictDraw(double x, double y, double width) const;
    static bool IsGridDataInValidAreaForRestrictDraw(double x, double y, double width,
                                                     const std::vector<ValidAreaPolygon>& polygons);
    bool IsGridDataCompletelyIncludedInValidArea(double x, double y, double width) const;
    static bool IsGridDataCompletelyIncludedInValidArea(double x, double y, double width,
                                                        const std::vector<ValidAreaPolygon>& polygons);
    bool IsPointInsideValidArea(double x, double y) const;
    static bool IsPointInsideValidArea(double x, double y, const std::vector<ValidAreaPolygon>& polygons);

    /// Not owned; a listener may be added twice, and is then told twice.
    void AddGridPocRequestListener(GridPocRequestListener* listener);
    /// Removes every entry of it.
    void RemoveGridPocRequestListener(GridPocRequestListener* listener);
    /// Tells every listener, in order; for the point-cloud pass.
    void NotifyGridPointCloudRequest(const std::wstring& fileName);
    /// Whether a listener is fetching the file now.
    bool IsNowDownloadingGridPointCloud(const std::wstring& fileName);

    // Visiting the points that a view shows

    /// Hands the visitor the points of the clouds and of the grid tiles around the camera that the view would draw,
    /// on the calling thread with drawing stopped and the project data locked. True when the walk ran, also when the
    /// visitor ended it; false while a frame is drawn, without a visitor, for an unknown view or when no point cloud
    /// is shown.
    bool Accept(OvuVisitPoints* visitor, int viewId, OvmFiles* project);
    /// Of every project that the view draws, or of those with these ids.
    bool AcceptFilesManager(OvuVisitPoints* visitor, int viewId);
    bool AcceptFilesManager(OvuVisitPoints* visitor, int viewId, const std::vector<int>& projectIds);

    // Backgrounds and symbols

    /// Null, with an error entry, for an unknown view; so do the others for it.
    OvvBackground* GetBackground(int viewId);
    void SetDrawBackgroundGradation(int viewId, bool on);
    bool IsDrawBackgroundGradation(int viewId);
    void SetDrawBackgroundImage(int viewId, bool on);
    bool IsDrawBackgroundImage(int viewId);
    /// Red, green and blue from 0 to 1; null is ignored.
    void SetBackgroundGradationColorUpside(int viewId, const float rgb[3]);
    void SetBackgroundGradationColorDownside(int viewId, const float rgb[3]);
    void SetBackgroundImageTexture(int viewId, const std::wstring& path);

    /// The symbol is drawn by DrawSymbols until it is removed or destroyed; not owned. Null is ignored.
    void AddSymbol(OvvSymbol* symbol);
    void RemoveSymbol(OvvSymbol* symbol);

    // Sections

    void SetClipPlanes(int viewId, const OvvClipPlanes& planes);
    /// Rows 0 to 5 are the clip planes, 6 and 7 the far and the near plane; a row that is not asked for is zero.
    void GetSectionExCoefficient(int viewId, double equations[8][4], bool enabledOnly, bool useFrustum) const;
    OvvDrawMethodManagerSectionExInfo* GetSectionExInfo(int viewId);

    /// For a derived manager that draws sections; the library asks only the last.
    virtual void SetSectionExMode(SectionExMode) {}
    virtual void SetSectionExCoefficientEnabledOnly(bool) {}
    virtual void SetSectionExCoefficientUseFrustum(bool) {}
    virtual void UpdateSectionExView(int /*viewId*/) {}
    virtual bool GetSectionExCoefficientUseFrustum() const { return false; }

    // Point clouds: how they are drawn

    /// On background workers. It switches itself off where the workers cannot run.
    void SetEnabledAsyncDraw(bool on);
    bool IsEnabledAsyncDraw() const;
    bool IsSucceededAsyncDraw() const;
    /// Through the GLSL programs.
    void SetEnabledPointCloudSimpleDraw(bool on);
    bool IsEnabledPointCloudSimpleDraw() const;
    void SetSucceededSimpleDraw(bool succeeded);
    bool IsSucceededSimpleDraw() const;
    void SetDrawTimeLimitForViewOperating(std::uint32_t milliseconds);
    std::uint32_t GetDrawTimeLimitForViewOperating() const;
    /// The draw way, with DrawWay::Auto decided by what the frame shows.
    bool IsDrawPointCloudForLargePointNumMode() const;

    static void SetEnabledPointCloudGLBufferDraw(bool on) { s_bufferDraw = on; }
    static bool IsEnabledPointCloudGLBufferDraw() { return s_bufferDraw; }
    static void SetPointNumLimitForVBO(std::uint64_t points) { s_iPointNumLimitForVBO = points; }
    static std::uint64_t GetPointNumLimitForVBO() { return s_iPointNumLimitForVBO; }
    void SetClearAllBufferObjectInNextDraw(bool on);
    bool IsClearAllBufferObjectInNextDraw() const;

    /// These forward to the view's status.
    void SetPointSize(int viewId, float pixels);
    float GetPointSize(int viewId) const;
    void SetMinDrawPixelReciprocal(int viewId, double value);
    double GetMinDrawPixelReciprocal(int viewId) const;
    void SetVisualRange(int viewId, double range);
    double GetVisualRange(int viewId) const;
    void SetEnabledAdaptivePointSize(int viewId, bool on);
    bool IsEnabledAdaptivePointSize(int viewId) const;
    void SetDrawShape(int viewId, DrawShape shape);
    DrawShape GetDrawShape(int viewId) const;
    void SetUseIntensityCustomDraw(int viewId, bool on);
    bool IsUseIntensityCustomDraw(int viewId) const;
    void SetEnabledEDLshader(int viewId, bool on);
    bool IsEnabledEDLshader(int viewId) const;
    void SetEDLstrength(int viewId, float strength);
    float GetEDLstrength(int viewId) const;
    void SetEDLradius(int viewId, float pixels);
    float GetEDLradius(int viewId) const;
    void SetEnabledEDLdarkenBack(int viewId, bool on);
    bool IsEnabledEDLdarkenBack(int viewId) const;

    // Point clouds: the saved images

    /// Call one of these after changing what the point clouds look like; only a change of camera is noticed unasked.
    void InvalidateGLDepthAndColorBuffer(int viewId);
    void InvalidateGLDepthAndColorBuffer_For_AllViews();
    void SetStopDrawing_for_InvalidateGLDepthAndColorBuffer_For_AllViews(bool on);
    bool IsStopDrawing_for_InvalidateGLDepthAndColorBuffer_For_AllViews() const;
    void SetValidGLDepthAndColorBuffer(int viewId, bool valid);
    bool IsValidGLDepthAndColorBuffer(int viewId) const;
    /// Frames then show the saved images as they are.
    void SetStopUpdateGLDepthAndColorBuffer(bool on);
    bool IsStopUpdateGLDepthAndColorBuffer() const;

    const std::vector<float>& GetGLDepthBufferOrgElem(int viewId) const;
    const std::vector<unsigned char>& GetGLColorBufferOrgElem(int viewId) const;
    /// Read these two under a GLBufferLock.
    const std::vector<float>& GetGLDepthBufferPointCloud(int viewId) const;
    const std::vector<unsigned char>& GetGLColorBufferPointCloud(int viewId) const;

    /// The model point that the saved image of the point clouds shows near a window pixel. It reads the square of
    /// `size` pixels around `pixel` (size / 2 to each side, cut at the view's edges) and takes, of the pixels within
    /// two steps of `pixel` (|dx| + |dy| <= 2) that show a point, the frontmost; when none does, the one with the
    /// fewest steps, the first from the top left among equals. So with a `size` of 5 a pick on a surface that slants
    /// away lands up to two pixels off, where the surface is nearest the eye; `found` is the pixel taken. A `size` of
    /// 0 or 1 reads `pixel` alone, for an exact pick. `depth` runs from -1 to 1. False, with nothing written, when no
    /// pixel read shows a point.
    bool GetRough3DPoint(int viewId, const ScreenPoint& pixel, int size, double point[3], double& depth,
                         ScreenPoint& found) const;
    bool GetRough3DPoint(int viewId, const ScreenPoint& pixel, int size, double point[3], ScreenPoint& found) const;
    /// The point at the first quartile of the square's depths, which a few stray near points do not move.
    bool GetRoughGroundPoint(int viewId, const ScreenPoint& pixel, int size, double point[3], ScreenPoint& found) const;

    // Point clouds: progress, as the draw method reports it

    void SetPointCloudDrawStatus(int viewId, int status);
    int GetPointCloudDrawStatus(int viewId) const;
    void SetPointCloudDrawContinue(int viewId, int frames);
    int GetPointCloudDrawContinue(int viewId) const;
    void SetPointCloudDrawLastDepth(int viewId, int depth);
    int GetPointCloudDrawLastDepth(int viewId) const;
    void SetPointCloudDrawNowDepth(int viewId, int depth);
    int GetPointCloudDrawNowDepth(int viewId) const;
    void SetPointCloudDrawElapsedTime(int viewId, std::uint32_t milliseconds);
    std::uint32_t GetPointCloudDrawElapsedTime(int viewId) const;
    void AddPointCloudDrawElapsedTime(int viewId, std::uint32_t milliseconds);
    void ResetPointCloudDrawStatus(int viewId);
    void ClearPointCloudDrawDepth(int viewId);
    /// After each tree level, with the DrawStatus that it ended in.
    void ProgressPointCloudDrawDepth(int viewId, int status);

    /// Workers give way while the frames' thread draws points itself or waits to.
    bool IsNowDrawingForMainThread() const;
    bool IsNowWaitingMainThread() const;
    bool IsCreateGLBufferForViewOperatingPrev() const;
    /// Whether the calling thread is drawing the preview.
    bool IsCreateGLBufferForViewOperatingPrevNow() const;

    /// Of the last frame's projects, grid tiles included.
    std::uint64_t GetAllShownPointNum() const;
    std::uint64_t GetAllShownPointCloudNum() const;

    /// Call these under the draw method's lock. Null for a number that is not on record.
    unsigned GetCurrentDrawNumber() const;
    DrawNumberInfo* GetDrawNumberInfo(int drawNumber);
    DrawNumberInfo* GetCurrentDrawNumberInfo();

    // Draw methods; a derived manager may put its own in their place

    virtual OvvPointCloudDrawMethod* GetPointCloudDrawMethod();
    virtual OvvPointColorOverrideMethod* GetPointColorOverrideMethod(int viewId);
    /// Null for a kind that has none.
    virtual OvvShapeDrawMethodInterface* GetShapeDrawMethod(OvmShape::ShapeType type);
    /// The view's adapter for the CAD library; null for an unknown view.
    HbxViewBase* GetHbxView(int viewId);
    virtual OvvPrimitiveModelDrawMethod* GetPrimitiveModelDrawMethod();
    /// For the host, which draws its image elements itself.
    virtual OvvImageElementDrawMethod* GetImageElementDrawMethod();
    virtual OvvDynamicSensorDrawMethod* GetDynamicSensorDrawMethod();
    virtual OvvRefModelDrawMethod* GetRefModelDrawMethod();
    virtual OvvRefPointDrawMethod* GetRefPointDrawMethod();
    /// The time budgets of a view's reference and drawing models; null for an unknown view.
    OvvRefModelDrawStatus* GetRefModelDrawStatus(int viewId);
    OvvDwgModelDrawStatus* GetAllDwgModelDrawStatus(int viewId);
    /// Set through a view's model statuses. A limit raises the status's areas to it, never lowers them.
    void SetRefModelGoalViewingDrawTime(int viewId, std::uint32_t milliseconds);
    std::uint32_t GetRefModelGoalViewingDrawTime(int viewId) const;
    void SetRefModelMinScreenAreaLimit(int viewId, double area);
    double GetRefModelMinScreenAreaLimit(int viewId) const;
    void SetRefModelLargeModelThreshold(int viewId, double ratio);
    double GetRefModelLargeModelThreshold(int viewId) const;
    void SetRefModelRoughModelThreshold(int viewId, double ratio);
    double GetRefModelRoughModelThreshold(int viewId) const;
    void SetDwgModelGoalViewingDrawTime(int viewId, std::uint32_t milliseconds);
    std::uint32_t GetDwgModelGoalViewingDrawTime(int viewId) const;
    void SetDwgModelMinScreenAreaLimit(int viewId, double area);
    double GetDwgModelMinScreenAreaLimit(int viewId) const;
    /// Owns the texture lists of the drawn projects.
    OvvTextureManager& GetTextureManager();
    const OvvTextureManager& GetTextureManager() const;
    /// The host's colours for single elements, handed to every element draw call; not owned, may be null.
    void SetPrimitiveElementCustomColorSetter(const OvvPrimitiveModelDrawMethod::CustomColorSetter* setter);
    const OvvPrimitiveModelDrawMethod::CustomColorSetter* GetPrimitiveElementCustomColorSetter() const;

protected:
    virtual void OnPostRegisterNewViewID(int /*viewId*/) {}

    /// The host's own drawing, at the end of the opaque pass: once for each project, then once for the frame.
    virtual bool DrawAdditional(int /*viewId*/, OvmFiles* /*files*/) { return true; }
    virtual void OnPostAllDrawAdditional(int /*viewId*/) {}

    bool DrawFilesManagerImpl(int viewId, DrawTarget target);

    /// One note, with the matrix of its project. False for a null note, or a real-size one in a view without height;
    /// true whether or not anything was drawn. `highlight` draws it again in the highlight colour, even when hidden.
    bool DrawOneNote(int viewId, const OvbMatrix4& projectMatrix, OvmNote* note, bool highlight);

    /// The map background: with `ignoreZPass` the maps drawn as a backdrop, at the start of the opaque pass, else
    /// those drawn with depth, after it. True also when there is no map to draw; false for an unknown view.
    virtual bool DrawGeomap(int viewId, bool ignoreZPass);

    /// Draws a text at a window pixel (its lower left corner; y downwards), black on a white frame of `frame`.
    void DrawStringBitmapScreen(const std::wstring& text, int width, int height, const ScreenPoint& position,
                                bool fitLineHeight, int frame);

    /// Visits the camera's cell alone, then each of its eight neighbours whose tile is shown, open, loaded and in the
    /// view volume. The tiles' boxes are in millimetres and the view's matrices take them times `drawScale`.
    static void AcceptDrawGridByEyePoint(VisitDrawGridOperationInterface& visitor,
                                         const OvvDrawMethodManagerViewInfo& view, const OvbCoord3& eye, int level,
                                         std::int32_t x, std::int32_t y, double gridWidth, double drawScale = 1.0);

    /// One point-cloud pass; `threadId` is -1 on the frames' thread. True also when it was interrupted.
    bool DrawPointCloud(const std::vector<OvmFiles*>& projects, int threadId, int viewId, bool restart);

    void OnFinalizeOrvaneBaseEnv() override;
    void OnChangedFilesStructure() override;
    void OnPreClearAll(OvmFiles* files) override;
    void OnChangedGridPocInfoManager() override;
    void OnRemovedPointCloud(OvmFiles* files) override;
    void OnRemovedGridPointCloud(OvuGridPointCloudInfoManager* grid) override;

private:
    friend class DrawFrame;
    friend class OvvAsyncDrawPointCloud;
    friend class OvuExternalNoteCustomizer; // Draws its notes.
    friend struct ManagerState;

    void UninitializeListener();
    void ClearTransparentDrawElementList();
    void OnCheckHugeCoordinate();
    /// After a change of what every view's picture shows: no saved picture is shown again, and each view waits for a
    /// repaint, which the redraw monitor asks for.
    void RedrawAllViews();

    static Atomic<double> s_dHugeCoordinateThreshold;
    static Atomic<std::uint64_t> s_iPointNumLimitForVBO;
    static Atomic<bool> s_bufferDraw;

    const std::unique_ptr<ManagerState> m_state;
};

} // namespace ovbase
