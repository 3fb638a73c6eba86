#pragma once

#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"

#include <xercesc/dom/DOM.hpp>

namespace ovbase::release_document {

/// Reads every "Product" of `appId` below the top element "ProductUpdateInfo" into `release`, in document order,
/// so that later entries replace single values and extend the lists. False when no product matched.
bool Read(const xercesc::DOMDocument& document, const std::wstring& appId,
          OvuUpdateNoticePrepareDialog::LC_ReleaseInformation& release);

} // namespace ovbase::release_document
