#pragma once

#include "hbx/HbxModelStatus.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hbx {

class HbxViewInterface;

using HbxViewSet = std::set<HbxViewInterface*>;

/// Handlers run on the thread that opens or closes. One that answers false hears nothing further.
class HbxDataSpaceEventListener {
public:
    virtual ~HbxDataSpaceEventListener() = default;

    virtual bool OnModelOpened(HbxModelStatus& /*model*/) { return true; }
    /// The last moment at which the model and its assembly trees exist.
    virtual bool OnModelClosing(HbxModelStatus& /*model*/) { return true; }
};

struct HbxDrawSetting {
    /// 0 draws the finest level of detail and 4 the coarsest.
    std::atomic<int> resolutionMode = 0;
};

enum HbxOpenResult : int { kOpened = 0, kCannotReadFile = 1, kNotAModel = 2 };

/// All open models and views of the process. Thread-safe, but a model must not be opened or closed while one of its
/// views draws.
class HbxDataSpace {
public:
    /// Never destroyed, so that models can still be closed while the process ends.
    static HbxDataSpace& GetInstance();

    /// Reads an STL, OBJ, PLY or glTF file and shows it in `views`. Files that it refers to are read only from within
    /// its folder. A sound file without triangles is `kOpened` with a null model.
    HbxOpenResult OpenModel(const std::wstring& path, const HbxViewSet& views, HbxModelStatus*& model);
    /// Takes the model out of all views and deletes it. Ignores one that is not open.
    void CloseModel(HbxModelStatus* model);
    /// Null when no open model has this key owner.
    const HbxModelStatus* FindModel(std::uint64_t ownerId) const;

    /// The view shows `models` from now on, and must be closed before it is destroyed.
    void OpenView(HbxViewInterface* view, const HbxModelSet& models);
    void CloseView(HbxViewInterface* view);
    HbxViewSet GetOpenViews() const;

    /// Listeners are not owned.
    void AddEventListener(HbxDataSpaceEventListener* listener);
    void RemoveEventListener(HbxDataSpaceEventListener* listener);

    HbxDrawSetting& GetDrawSetting() { return m_drawSetting; }

private:
    HbxDataSpace() = default;

    void Notify(bool (HbxDataSpaceEventListener::*handler)(HbxModelStatus&), HbxModelStatus& model);

    mutable std::recursive_mutex m_mutex;
    std::map<std::uint64_t, std::unique_ptr<HbxModelStatus>> m_models;
    HbxViewSet m_views;
    std::vector<HbxDataSpaceEventListener*> m_listeners;
    HbxDrawSetting m_drawSetting;
};

} // namespace hbx
