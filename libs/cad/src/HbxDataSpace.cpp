/*
 * Keeps the open models and views of the process and tells listeners when a model opens or closes.
 * Opening reads the file, builds the model and hands it to those of the given views that are open;
 * closing takes it out of the views before it is destroyed. One mutex guards this state, and it
 * has to be recursive, since Notify runs under it and locks it again through RemoveEventListener.
 */
#include "hbx/HbxDataSpace.h"

#include "ModelBuilder.h"
#include "ModelReader.h"
#include "hbx/HbxViewInterface.h"
#include "platform/File.h"
#include "platform/FileHints.h"

#include <algorithm>

namespace hbx {

HbxDataSpace& HbxDataSpace::GetInstance() {
    static auto* const instance = new HbxDataSpace;
    return *instance;
}

HbxOpenResult HbxDataSpace::OpenModel(const std::wstring& path, const HbxViewSet& views, HbxModelStatus*& model) {
    model = nullptr;
    // Only picks the failure answered.
    if (!platform::FoundFile(path))
        return kCannotReadFile;
    // Reading and building take no lock, so a large file does not hold up other threads.
    std::optional<ModelContent> content = ReadModel(path);
    if (!content)
        return kNotAModel;
    // A file with nothing to draw still counts as opened, with `model` left null, because
    // BuildModel needs at least one placement.
    if (content->placements.empty())
        return kOpened;
    std::unique_ptr<HbxModelStatus> built = BuildModel(std::move(*content));

    const std::lock_guard lock(m_mutex);
    model = built.get();
    m_models[model->GetKeyOwner().id] = std::move(built);
    for (HbxViewInterface* view : views) {
        if (m_views.contains(view))
            view->AddModel(model);
    }
    Notify(&HbxDataSpaceEventListener::OnModelOpened, *model);
    return kOpened;
}

void HbxDataSpace::CloseModel(HbxModelStatus* model) {
    const std::lock_guard lock(m_mutex);
    const auto entry = std::ranges::find(m_models, model, [](const auto& open) { return open.second.get(); });
    if (entry == m_models.end())
        return;
    // The id is copied because a handler may open or close models, which could leave `entry`
    // invalid.
    const std::uint64_t id = entry->first;
    Notify(&HbxDataSpaceEventListener::OnModelClosing, *model);
    for (HbxViewInterface* view : m_views)
        view->RemoveModel(model);
    m_models.erase(id);
}

const HbxModelStatus* HbxDataSpace::FindModel(std::uint64_t ownerId) const {
    const std::lock_guard lock(m_mutex);
    const auto entry = m_models.find(ownerId);
    return entry == m_models.end() ? nullptr : entry->second.get();
}

void HbxDataSpace::OpenView(HbxViewInterface* view, const HbxModelSet& models) {
    if (!view)
        return;
    const std::lock_guard lock(m_mutex);
    m_views.insert(view);
    // Walks the open models instead of `models`, so a pointer to a closed one is not followed.
    for (const auto& [id, model] : m_models) {
        if (models.contains(model.get()))
            view->AddModel(model.get());
    }
}

void HbxDataSpace::CloseView(HbxViewInterface* view) {
    const std::lock_guard lock(m_mutex);
    if (m_views.erase(view) == 0)
        return;
    for (const auto& [id, model] : m_models)
        view->RemoveModel(model.get());
}

HbxViewSet HbxDataSpace::GetOpenViews() const {
    const std::lock_guard lock(m_mutex);
    return m_views;
}

void HbxDataSpace::AddEventListener(HbxDataSpaceEventListener* listener) {
    const std::lock_guard lock(m_mutex);
    if (listener && std::ranges::count(m_listeners, listener) == 0)
        m_listeners.push_back(listener);
}

void HbxDataSpace::RemoveEventListener(HbxDataSpaceEventListener* listener) {
    const std::lock_guard lock(m_mutex);
    std::erase(m_listeners, listener);
}

// A handler that answers false is taken off the list. Walking a copy lets handlers change the
// list, and the count passes over those removed meanwhile: if A removes B, B is no longer called.
void HbxDataSpace::Notify(bool (HbxDataSpaceEventListener::*handler)(HbxModelStatus&), HbxModelStatus& model) {
    // A handler may remove any listener.
    for (HbxDataSpaceEventListener* listener : std::vector(m_listeners)) {
        if (std::ranges::count(m_listeners, listener) != 0 && !(listener->*handler)(model))
            RemoveEventListener(listener);
    }
}

} // namespace hbx
