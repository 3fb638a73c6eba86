/*
 * Loads the PROJ library at run time and converts between a projected system and WGS 84 longitude
 * and latitude. Current loads the library on first use and remembers the outcome under a mutex
 * until Unload; Transformation::Create builds a context and a transformation on top of it. Each
 * Transformation shares ownership of the loaded library, so its handles can still be destroyed
 * after Unload.
 */
#include "online/ProjLibrary.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Module.h"
#include "platform/Text.h"

#include <proj.h> // Types only: every call goes through the entry points found at run time.

#include <cmath>
#include <limits>
#include <mutex>

namespace ovbase::proj {

// The entry points take their types from the PROJ header, so a changed signature there carries
// over to the pointers.
struct Api {
    explicit Api(const platform::SystemPath& path) : module(path) {}

    // Has to stay the first member: members are initialised in the order of declaration, and the
    // pointers below are looked up in it.
    platform::Module module;
    decltype(::proj_context_create)* contextCreate =
        module.Find<decltype(::proj_context_create)>("proj_context_create");
    decltype(::proj_context_destroy)* contextDestroy =
        module.Find<decltype(::proj_context_destroy)>("proj_context_destroy");
    decltype(::proj_context_set_search_paths)* setSearchPaths =
        module.Find<decltype(::proj_context_set_search_paths)>("proj_context_set_search_paths");
    decltype(::proj_create_crs_to_crs)* createCrsToCrs =
        module.Find<decltype(::proj_create_crs_to_crs)>("proj_create_crs_to_crs");
    decltype(::proj_normalize_for_visualization)* normalize =
        module.Find<decltype(::proj_normalize_for_visualization)>("proj_normalize_for_visualization");
    decltype(::proj_destroy)* destroy = module.Find<decltype(::proj_destroy)>("proj_destroy");
    decltype(::proj_coord)* coord = module.Find<decltype(::proj_coord)>("proj_coord");
    decltype(::proj_trans)* trans = module.Find<decltype(::proj_trans)>("proj_trans");

    // A single missing function makes the library unusable, so the code after loading calls the
    // pointers without testing them.
    bool IsComplete() const {
        return module && contextCreate && contextDestroy && setSearchPaths && createCrsToCrs && normalize && destroy &&
               coord && trans;
    }
};

namespace {

/// The library that the installation's projection library answers to; hosts may name another in the settings.
constexpr const wchar_t* kDefaultLibrary = L"libproj.so.25";
constexpr int kWgs84 = 4326;

// The mutex covers both fields, so that state and api change together.
struct Loaded {
    std::mutex mutex;
    LoadState state = LoadState::NotTried;
    std::shared_ptr<const Api> api;
};

Loaded& Process() {
    static Loaded loaded;
    return loaded;
}

platform::SystemPath ProgramFolder() {
    return platform::SystemPath(OrvaneBaseEnv::GetModulePath());
}

std::shared_ptr<const Api> LoadApi() {
    std::wstring name(OrvaneBaseEnv::ConfigValueLengthMax, L'\0');
    // An empty setting counts as none.
    if (!OrvaneBaseEnv::ReadUserConfig(L"Geomap", L"DllFileName", name.data()) || name.c_str()[0] == L'\0')
        name = kDefaultLibrary;
    // Cuts the buffer at its terminator; the zeros left behind the value would otherwise become
    // part of the file name.
    name.resize(std::wcslen(name.c_str()));
    const platform::SystemPath beside = ProgramFolder() / L"proj" / name;
    // Picks the library beside the program or, failing that, the system's.
    auto api = std::make_shared<const Api>(platform::FoundFile(beside) ? beside : platform::SystemPath(name));
    // An incomplete library is released here with the last reference to api.
    return api->IsComplete() ? api : nullptr;
}

// Tries to load once. A failure is remembered as well, so it is logged once and not tried again
// until Unload resets the state.
std::shared_ptr<const Api> Current() {
    Loaded& loaded = Process();
    const std::lock_guard lock(loaded.mutex);
    if (loaded.state == LoadState::NotTried) {
        loaded.api = LoadApi();
        loaded.state = loaded.api ? LoadState::Loaded : LoadState::Failed;
        if (!loaded.api)
            LogError("the projection library cannot be loaded");
    }
    return loaded.api;
}

// The first two values are the ones used. Forward passes an infinite time, so testing all four
// could refuse a good result.
bool IsFinite(const PJ_COORD& c) {
    return std::isfinite(c.v[0]) && std::isfinite(c.v[1]);
}

} // namespace

LoadState Load() {
    // Current releases the mutex before it is taken again below; std::mutex cannot be locked twice
    // by one thread.
    Current();
    const std::lock_guard lock(Process().mutex);
    return Process().state;
}

void Unload() {
    Loaded& loaded = Process();
    const std::lock_guard lock(loaded.mutex);
    loaded.api.reset(); // Transformations that still live keep their own reference.
    loaded.state = LoadState::NotTried;
}

// Owns the PROJ objects of one transformation. The reference to api keeps the library loaded until
// they are destroyed.
struct Transformation::Handles {
    std::shared_ptr<const Api> api;
    PJ_CONTEXT* context = nullptr;
    PJ* transformation = nullptr;

    ~Handles() {
        // The transformation goes before the context it was created in.
        if (transformation)
            api->destroy(transformation);
        DeleteProjContext();
    }

    bool CreateProjContext() {
        if (!context)
            context = api->contextCreate();
        return context != nullptr;
    }

    /// An installation may carry its own data beside the program; otherwise the library's own search applies, and
    /// naming a folder that is not there would hide that.
    void SetProjSearchPaths() {
        const platform::SystemPath data = ProgramFolder() / L"proj/share/proj";
        // Picks a search path; the library's own default stays otherwise.
        if (context && platform::FoundFolder(data)) {
            // The pointer stays valid for the call because data lives until the end of the
            // function.
            const char* paths[] = {data.c_str()};
            api->setSearchPaths(context, 1, paths);
        }
    }

    void DeleteProjContext() {
        if (context)
            api->contextDestroy(context);
        context = nullptr;
    }
};

Transformation::Transformation(std::unique_ptr<Handles> handles, int code)
    : m_handles(std::move(handles)), m_code(code) {}

Transformation::~Transformation() = default;

// Returns null for code 0, a library that cannot be loaded, or a code that PROJ cannot turn into a
// transformation. On an early return the destructor of Handles frees what exists so far.
std::unique_ptr<Transformation> Transformation::Create(int epsgCode) {
    if (epsgCode == 0)
        return nullptr;
    auto handles = std::make_unique<Handles>();
    handles->api = Current();
    if (!handles->api)
        return nullptr;
    const Api& api = *handles->api;
    if (!handles->CreateProjContext())
        return nullptr;
    handles->SetProjSearchPaths();
    const std::string source = "EPSG:" + std::to_string(epsgCode);
    const std::string target = "EPSG:" + std::to_string(kWgs84);
    PJ* raw = api.createCrsToCrs(handles->context, source.c_str(), target.c_str(), nullptr);
    if (!raw)
        return nullptr;
    // Makes the axis order easting, northing and longitude, latitude whatever the system defines;
    // Forward and Inverse rely on it. The result is a new object, so raw is destroyed whether or
    // not this succeeded.
    handles->transformation = api.normalize(handles->context, raw);
    api.destroy(raw);
    if (!handles->transformation)
        return nullptr;
    return std::unique_ptr<Transformation>(new Transformation(std::move(handles), epsgCode));
}

// From the projected system to longitude and latitude. The infinite time means that none is given.
// PROJ reports a failed point with infinite coordinates, which become an empty result.
std::optional<LonLat> Transformation::Forward(const EastNorth& point) const {
    const Api& api = *m_handles->api;
    const PJ_COORD result =
        api.trans(m_handles->transformation, PJ_FWD,
                  api.coord(point.easting, point.northing, 0, std::numeric_limits<double>::infinity()));
    return IsFinite(result) ? std::optional(LonLat{result.v[0], result.v[1]}) : std::nullopt;
}

// From longitude and latitude back to the projected system; a point that cannot be converted gives
// an empty result, and GetTileCornerInfo then drops the tile.
std::optional<EastNorth> Transformation::Inverse(const LonLat& point) const {
    const Api& api = *m_handles->api;
    const PJ_COORD result =
        api.trans(m_handles->transformation, PJ_INV, api.coord(point.longitude, point.latitude, 0, 0));
    return IsFinite(result) ? std::optional(EastNorth{result.v[0], result.v[1]}) : std::nullopt;
}

} // namespace ovbase::proj
