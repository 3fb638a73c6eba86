#pragma once

#include "draw/DrawRequest.h"
#include "draw/SymbolRegistry.h"
#include "model/ContentChanges.h"
#include "ovbase/draw/OvvBackground.h"
#include "ovbase/draw/OvvColorBarSymbol.h"
#include "ovbase/draw/OvvDeferredShading.h"
#include "ovbase/draw/OvvDeferredShadingForGeomap.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/elements/OvvDwgModelDrawStatus.h"
#include "ovbase/draw/elements/OvvDynamicSensorDrawMethod.h"
#include "ovbase/draw/elements/OvvImageElementDrawMethod.h"
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"
#include "ovbase/draw/elements/OvvRefModelDrawMethod.h"
#include "ovbase/draw/elements/OvvRefModelDrawStatus.h"
#include "ovbase/draw/elements/OvvRefPointDrawMethod.h"
#include "ovbase/draw/elements/OvvTextureManager.h"
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"
#include "ovbase/draw/pointcloud/OvvPointColorOverrideMethod.h"
#include "ovbase/foundation/Atomic.h"
#include "ovbase/online/OvvGeomap.h"
#include "platform/GlContext.h"

#include "ovbase/draw/OvvShapeDrawMethodInterface.h"

#include <limits>
#include <map>
#include <optional>
#include <source_location>

namespace ovbase {

class OvmPointCloud;

/// A point cloud in the order of a view's drawing.
struct DrawnCloud {
    OvmPointCloud* cloud = nullptr;
    std::size_t projectIndex = 0;
    bool highlighted = false;
    double squaredDistance = 0; ///< From the eye; 0 in parallel views and for grid tiles.
    std::uint64_t pointNum = 0;
};

/// Whether two sets of planes cut alike: the same planes enabled, in the same places.
bool SameClipPlanes(const OvvClipPlanes& a, const OvvClipPlanes& b);

/// Whether the context is one that the manager's frames were drawn in, or one of its workers', which share objects with
/// those: only there may its OpenGL names be deleted.
bool IsContextOf(const OvvDrawMethodManager& manager, platform::GlContextHandle context);

/// What a view's worker's own picture holds after a stop guard broke off a complete drawing: the request and the
/// projects' stamps that it is a picture of, and the entries of the view's drawn list, from the first, that it holds
/// whole. A later drawing of the same picture goes on after them instead of drawing them again. Only the view's worker
/// touches it, and the frames' thread while that worker is suspended.
struct WorkerPicture {
    /// Set while the picture holds those entries and the drawing that broke off is the worker's to go on with.
    bool kept = false;
    /// Set for a drawing that goes on with what the picture holds: the pass skips the entries when its list still
    /// begins with them, and otherwise clears the picture and draws all.
    bool goesOn = false;
    DrawRequest request;
    PictureContents contents;
    std::vector<const OvmPointCloud*> wholeEntries;
};

/// What the manager keeps for a view besides its camera, status and clip planes.
struct ViewRecord {
    OvvDrawMethodManagerThreadStatus workerStatus;
    OvvDrawMethodManagerSectionExInfo section;

    /// Kept from frame to frame; emptied whenever a cloud goes. Listed from `drawnCloudsOf`, the projects that the view
    /// drew then: a view may be asked for others at any frame.
    std::vector<DrawnCloud> drawnClouds;
    std::vector<const OvmFiles*> drawnCloudsOf;
    /// The ids of the projects that the view's last frame drew, or none for every project; unset before its first
    /// frame. Written and read under the project-data lock.
    std::optional<std::vector<int>> frameProjects;
    /// What the saved pictures show, or are being drawn to show: the projects drawn, each with the stamp of what it
    /// held and how it showed, at the view's last frame, or when a worker took up a drawing that a stop guard had held
    /// back. Guarded by the read-back lock.
    PictureContents shown;
    WorkerPicture workerPicture;
    /// When (tick) and from where (camera position, mm) the view last asked for missing grid tiles.
    std::uint32_t tileRequestTick = 0;
    OvbCoord3 tileRequestCamera;

    /// The view's colouring rules.
    std::unique_ptr<OvvPointColorOverrideMethod> colouring;

    std::unique_ptr<OvvBackground> background;
    std::unique_ptr<OvvDrawMethodManager::HbxViewBase> cadView;
    /// The time budgets of its reference and drawing models.
    OvvRefModelDrawStatus refModelStatus;
    OvvDwgModelDrawStatus dwgModelStatus;
};

/// Everything behind an OvvDrawMethodManager. The set of views changes only while background drawing is stopped.
/// Registers, once per process, the listener that releases the projection library at the environment's end.
void RegisterManagerAppEventListener();

struct ManagerState {
    struct ShownCount {
        Atomic<std::uint64_t> points;
        Atomic<std::uint64_t> clouds;
    };

    static ManagerState& Of(const OvvDrawMethodManager& manager) { return *manager.m_state; }

    ManagerState();
    ~ManagerState();

    /// Logs an error when there is no such view.
    bool CheckView(int viewId, std::source_location site = std::source_location::current()) const;

    /// The view's camera as the calling thread sees it: a worker has a copy of its own.
    OvvDrawMethodManagerViewInfo& Camera(int viewId);

    /// Starts the record of the next draw number. Call under the draw method's lock.
    void OpenDrawNumber();
    /// The newest draw number from which on the buffers hold at least `limit` points; the older records are dropped.
    /// -1 while all of them together hold fewer. Call under the draw method's lock.
    int CutOffDrawNumber(std::uint64_t limit);

    /// Set while the manager ends under a context that is not one of its own: until the last of its parts has ended no
    /// context is current, so that none of them deletes that context's objects of the same numbers; then the context
    /// is given back. First, so that it ends last.
    std::optional<platform::CurrentGlContextGuard> endingElsewhere;
    /// Every context that its frames were drawn in.
    std::vector<platform::GlContextHandle> contexts;

    OvvDrawMethodManager::ViewInfoGetter* getter = nullptr;
    std::unique_ptr<OvvDrawMethodManager::ViewInfoGetter> ownedGetter;
    bool listening = false;

    // By view id. References stay valid until the views are reset.
    std::vector<OvvDrawMethodManagerViewInfo> cameras;
    std::vector<OvvClipPlanes> clipPlanes;
    std::deque<OvvDrawMethodManagerViewStatus> statuses;
    std::deque<ViewRecord> views;

    // The answers for an unknown view.
    OvvDrawMethodManagerViewInfo fallbackCamera;
    OvvClipPlanes fallbackClipPlanes;
    OvvDrawMethodManagerViewStatus fallbackStatus;
    OvvDrawMethodManagerViewStatus discardedStatus; ///< Takes the changes, so that the answers stay the same.

    OvvDrawMethodManagerThreadStatus mainThreadStatus;
    /// The context of the last frame. An element ending on the tile thread reads it to learn where its names were
    /// made, while a frame on the host's thread writes it.
    Atomic<platform::GlContextHandle> lastContext = nullptr;

    Atomic<double> drawScale = 1;
    std::wstring drawScaleUnit = L"mm";
    Atomic<bool> hugeCoordinate;
    Atomic<bool> printing;
    Atomic<float> printingScreenRate = 1;
    Atomic<bool> completeDraw;
    Atomic<bool> quickResponse;
    Atomic<bool> mouseMoved;

    Atomic<bool> inFrame;
    Atomic<bool> stoppedByHost;
    Atomic<bool> mainThreadDrawsPoints;
    Atomic<bool> mainThreadWaitsForWorker;
    Atomic<bool> makingPreview;

    Atomic<bool> asyncEnabled;
    Atomic<bool> asyncSucceeded;
    Atomic<bool> simpleDrawEnabled = true;
    Atomic<bool> simpleDrawSucceeded;
    Atomic<bool> imagesFrozen;
    Atomic<bool> clearBuffersInNextDraw;
    Atomic<bool> stopsToInvalidate = true;
    Atomic<bool> gridInfoChanged = true;
    Atomic<std::uint32_t> operatingTimeLimitMs = 80;

    ShownCount shown;
    ShownCount shownWithoutTiles;

    // Guarded by the draw method's lock. The records have consecutive numbers, oldest first.
    unsigned drawNumber = 0;
    std::deque<OvvDrawMethodManager::DrawNumberInfo> drawNumbers;

    /// The symbols outlive the views, and the colour bar the registry's other entries.
    std::shared_ptr<SymbolRegistry> symbols = std::make_shared<SymbolRegistry>();
    OvvColorBarSymbol colorBar;

    /// Read by drawing threads without a lock; replaced only while drawing is stopped.
    std::vector<OvvDrawMethodManager::ValidAreaPolygon> validArea;
    std::vector<OvvDrawMethodManager::GridPocRequestListener*> gridRequestListeners;

    /// Put off by the opaque pass: by eye-space z, farthest first, and in the order collected.
    std::multimap<float, std::unique_ptr<OvvDrawMethodManager::TransparentDrawElementInterface>> transparent;
    double transparentRange = std::numeric_limits<double>::lowest();
    std::map<OvmShape::ShapeType, std::unique_ptr<OvvShapeDrawMethodInterface>> shapeMethods;

    OvvDeferredShading eyeDomeLighting;
    OvvDeferredShadingForGeomap mapBlending;
    std::unique_ptr<OvvGeomap> geomap;

    /// Made with the manager, and deleted with it while the views' context is current.
    std::unique_ptr<OvvPointCloudDrawMethod> pointCloudDrawMethod;

    /// Made with the manager, the texture manager first, since the draw methods register with it. The host's colour
    /// hook is not owned.
    std::unique_ptr<OvvTextureManager> textureManager;
    std::unique_ptr<OvvPrimitiveModelDrawMethod> primitiveDrawMethod;
    std::unique_ptr<OvvImageElementDrawMethod> imageElementDrawMethod;
    std::unique_ptr<OvvDynamicSensorDrawMethod> dynamicSensorDrawMethod;
    std::unique_ptr<OvvRefModelDrawMethod> refModelDrawMethod;
    std::unique_ptr<OvvRefPointDrawMethod> refPointDrawMethod;
    const OvvPrimitiveModelDrawMethod::CustomColorSetter* primitiveColorSetter = nullptr;
};

} // namespace ovbase
