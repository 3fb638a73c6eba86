#pragma once

#include "hbx/HbxDataSpace.h"
#include "platform/Path.h"

namespace hbx {

/// A model that is shown in all open views while this lives.
struct OpenedModel {
    explicit OpenedModel(const platform::SystemPath& file) {
        HbxDataSpace& dataSpace = HbxDataSpace::GetInstance();
        result = dataSpace.OpenModel(file.wstring(), dataSpace.GetOpenViews(), model);
    }
    OpenedModel(const OpenedModel&) = delete;
    OpenedModel& operator=(const OpenedModel&) = delete;
    ~OpenedModel() { HbxDataSpace::GetInstance().CloseModel(model); }

    HbxModelStatus* model = nullptr;
    HbxOpenResult result;
};

} // namespace hbx
