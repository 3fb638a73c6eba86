/*
 * Holds the state of a map drawn behind a model: settings, the coordinate transformation,
 * downloaded tiles and one record for each view. initGeomap prepares the settings and cache
 * folder, and Finalize returns the map to its unprepared state. Tiles and view records are shared
 * between threads under one lock, so callers reach them through callbacks that run while it is
 * held, or take a copy. initTexture joins the two by turning a view's tile addresses into textures
 * and an extent.
 */
#include "ovbase/online/OvvGeomap.h"

#include "online/GeomapState.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Redaction.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"

#include <cwchar>

namespace ovbase {
namespace {

std::wstring ReadGeomapSetting(const wchar_t* key, bool& found) {
    std::wstring value(OrvaneBaseEnv::ConfigValueLengthMax, L'\0');
    found = OrvaneBaseEnv::ReadUserConfig(L"Geomap", key, value.data());
    // The buffer is created at full length; this cuts it at the first terminator, giving an empty
    // string if nothing was written.
    value.resize(std::wcslen(value.c_str()));
    return value;
}

/// The first plane that faces the viewer of a view looking down, or the far plane; see calcMapZPos.
constexpr double kFacingViewer = -0.998255;
constexpr double kAboveThePlaneMM = 0.01;

} // namespace

// One lock serves all maps in the process. It is recursive so that a callback running under it can
// call other locking methods on the same thread.
std::recursive_mutex& GeomapLock() {
    static std::recursive_mutex lock;
    return lock;
}

OvvGeomap::OvvGeomap(OvvDrawMethodManager* owner) : m_owner(owner), m_state(std::make_unique<State>()) {}

OvvGeomap::~OvvGeomap() {
    Finalize();
}

void OvvGeomap::Finalize() {
    // Comes first because it asks the worker threads to stop before the transformation is deleted.
    ClearMapInfo();
    DeleteProj();
    m_state->init = State::Init::NotYet;
}

bool OvvGeomap::IsLoadedProjDll() {
    return proj::Load() == proj::LoadState::Loaded;
}

void OvvGeomap::UnloadProjDll() {
    proj::Unload();
}

bool OvvGeomap::CreateProj(int code) {
    // An existing transformation is kept whatever code is passed, so changing the code takes a
    // DeleteProj first.
    if (m_state->transformation)
        return true;
    m_state->transformation = proj::Transformation::Create(code);
    return m_state->transformation != nullptr;
}

void OvvGeomap::DeleteProj() {
    m_state->transformation.reset();
}

bool OvvGeomap::IsValidEpsg(int code) {
    // Tries the code on a temporary transformation, leaving the map's own untouched.
    return IsLoadedProjDll() && proj::Transformation::Create(code) != nullptr;
}

std::wstring OvvGeomap::GetGeomapImageFolder() {
    const platform::SystemPath settings = platform::UserSettingsFolder();
    return settings.empty() ? std::wstring() : (settings / L"STELLMARK/_OpenStreetMap").wstring();
}

bool OvvGeomap::initGeomap() {
    State& state = *m_state;
    if (state.init == State::Init::NotYet) {
        // Leaves the state at NotYet, so a later call tries again. A missing cache folder below
        // sets Failed instead, which lasts until Finalize.
        if (!IsLoadedProjDll())
            return false;
        state.zoomWidthsMM = {};
        bool found = false;
        // The flag is tested after the read, so an absent setting leaves the current value alone.
        if (std::wstring url = ReadGeomapSetting(L"ServerUrl", found); found)
            SetServerUrl(std::move(url));
        if (std::wstring folder = ReadGeomapSetting(L"AdditionalCacheDirectory", found); found)
            SetAdditionalCacheDirectory(std::move(folder));
        state.cacheFolder = GetGeomapImageFolder();
        if (state.cacheFolder.empty()) {
            state.init = State::Init::Failed;
            return Fail("the map has no cache folder");
        }
        for (int zoom = 0; zoom < tiles::kZoomLevels; ++zoom)
            state.zoomWidthsMM[static_cast<std::size_t>(zoom)] = tiles::ZoomWidthMM(zoom);
        state.init = State::Init::Ready;
    }
    if (state.init != State::Init::Ready)
        return false;
    // An optimisation: making a folder that is there changes nothing.
    if (!platform::FoundFolder(state.cacheFolder))
        platform::MakeFolders(state.cacheFolder);
    return true;
}

// The record is valid only during the callback. A nested call for a view without a record may
// resize the vector and so invalidate the outer reference.
bool OvvGeomap::WithGeomapInfo(int view, const std::function<void(OvvGeomapInfo&)>& use) {
    if (view < 0)
        return Fail();
    const std::lock_guard lock(GeomapLock());
    const auto index = static_cast<std::size_t>(view);
    if (index >= m_state->infos.size()) {
        // A record is made only for a view that the manager has registered (it does so as it registers one), so that
        // an id from anywhere else can neither claim memory nor stand for a view. A map without a manager takes as
        // many views as a manager can register.
        const int registered = m_owner ? m_owner->GetViewNum() : OvvDrawMethodManager::MAX_VIEW_NUM;
        if (view >= registered)
            return Fail();
        // Fills any gap as well: with two records and five registered views, view 4 also creates
        // records 2 and 3.
        m_state->infos.resize(index + 1);
    }
    use(m_state->infos[index]);
    return true;
}

std::optional<OvvGeomapInfo> OvvGeomap::GetGeomapInfo(int view) {
    std::optional<OvvGeomapInfo> copy;
    WithGeomapInfo(view, [&](OvvGeomapInfo& info) { copy = info; });
    // Stays empty when the view is refused, because the callback never runs.
    return copy;
}

void OvvGeomap::GetMapData(const std::function<void(const MapData&)>& use) const {
    const std::lock_guard lock(GeomapLock());
    use(m_state->mapData);
}

void OvvGeomap::ModifyMapData(const std::function<void(MapData&)>& use) {
    const std::lock_guard lock(GeomapLock());
    use(m_state->mapData);
}

// The password is registered before the URL is stored, so no thread can pick up this URL earlier.
void OvvGeomap::SetServerUrl(std::wstring url) {
    // Every tile's URL starts with it, and tiles that fail are logged by their URL.
    platform::RememberUrlPassword(platform::ToUtf8(url));
    const std::lock_guard lock(GeomapLock());
    m_state->serverUrl = std::move(url);
}

void OvvGeomap::SetAdditionalCacheDirectory(std::wstring folder) {
    const std::lock_guard lock(GeomapLock());
    m_state->additionalCacheFolder = std::move(folder);
}

bool OvvGeomap::HasView(int view) const {
    // Only the drawing thread asks, which is the one that registers views; a record made for a view of a manager that
    // has been reset since stands for no view.
    if (m_owner && view >= m_owner->GetViewNum())
        return false;
    const std::lock_guard lock(GeomapLock());
    return view >= 0 && static_cast<std::size_t>(view) < m_state->infos.size();
}

double OvvGeomap::calcMapZPos(int view) {
    if (!HasView(view)) {
        LogError();
        return 0;
    }
    const OvvGeomapInfo info = GetGeomapInfo(view).value_or(OvvGeomapInfo());
    // The computed height applies only to a parallel view that ignores the stored Z; otherwise the
    // stored value is returned.
    if (!m_owner || !info.IsIgnoreZPos() || !m_owner->GetViewInfo(view).IsParallel())
        return info.GetMapZPos();
    double planes[8][4] = {};
    m_owner->GetSectionExCoefficient(view, planes, true, true);
    const double* nearPlane = planes[7];
    for (const double* plane : planes) {
        const double a = plane[0], b = plane[1], c = plane[2], d = plane[3];
        // The dot product with the near plane's normal; for unit normals a value close to -1 means
        // that the plane faces the opposite way.
        const double facing = a * nearPlane[0] + b * nearPlane[1] + c * nearPlane[2];
        // Skips planes with almost no normal, and those with c near zero, by which the next line
        // divides. With c = 1 and d = -5 the result is 0.01 + 5 = 5.01; with c = -1 and d = 5 it
        // is 4.99.
        if (a * a + b * b + c * c >= 1e-6 && facing < kFacingViewer && std::abs(c) >= 1e-6)
            return kAboveThePlaneMM * c - d / c;
    }
    return info.GetMapZPos();
}

void OvvGeomap::initTexture(int view) {
    if (!HasView(view)) {
        LogError();
        return;
    }
    if (m_state->cacheFolder.empty())
        return;
    const std::lock_guard lock(GeomapLock());
    OvvGeomapInfo& info = m_state->infos[static_cast<std::size_t>(view)];
    std::vector<std::vector<OvvGeomapInfo::_TextureCache>> textures(kZoomLevels);
    OvbBox extent;
    bool any = false;
    for (const OvvGeomapTileAddress& address : info.GetDrawingTile()) {
        const auto found = m_state->mapData.tiles.find(address);
        // Skips tiles that have no record yet, and zooms that would index outside the textures
        // vector.
        if (found == m_state->mapData.tiles.end() || address.GetZoom() < 0 || address.GetZoom() >= kZoomLevels)
            continue;
        const TileRecord& record = found->second;
        OvvGeomapInfo::_TextureCache entry{record.image, {}, record.width, record.height};
        for (std::size_t i = 0; i < 4; ++i) {
            entry.corners[i] = OvbCoord3(record.corners[i].first * 1000, record.corners[i].second * 1000, 0);
            // The first corner starts the extent, so the default box's own coordinates never
            // stretch it.
            extent = any ? OvbBox(OvbCoord3(std::min(extent.GetMin().x(), entry.corners[i].x()),
                                            std::min(extent.GetMin().y(), entry.corners[i].y()), 0),
                                  OvbCoord3(std::max(extent.GetMax().x(), entry.corners[i].x()),
                                            std::max(extent.GetMax().y(), entry.corners[i].y()), 0))
                         : OvbBox(entry.corners[i], entry.corners[i]);
            any = true;
        }
        textures[static_cast<std::size_t>(address.GetZoom())].push_back(std::move(entry));
    }
    info.SetMapBox(any ? extent : OvbBox());
    info.SetTextureCache(textures);
    // Records which drawing count these textures were built for.
    info.SetPreDrawingCounter(info.GetDrawingCounter());
}

void OvvGeomap::ClearMapInfo() {
    // Called before this function takes the lock, so workers that need the lock to finish are not
    // held up here.
    RequestThreadTerminate();
    const std::lock_guard lock(GeomapLock());
    m_state->mapData.tiles.clear();
    // A zero matrix cannot be a usable view or projection matrix, so it stands for no earlier
    // search. The records themselves stay, and HasView still finds them.
    double zeros[16] = {};
    for (OvvGeomapInfo& info : m_state->infos) {
        info.SetDrawingCounter(0);
        info.SetPreMapSearchModelViewMatrix(OvbMatrix4(zeros));
        info.SetPreMapSearchPrjMatrix(OvbMatrix4(zeros));
    }
}

} // namespace ovbase
