/*
 * Gives external image elements their blocks: a block owns the elements that Allocate creates,
 * deletes them in Clear or its destructor, and draws them through the manager's image method.
 * SetVisible finds an element by UUID and changes whether it is shown.
 */
#include "ovbase/online/OvuExternalImageCustomizer.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/elements/OvvImageElementDrawMethod.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmImageElement.h"

namespace ovbase {

OvuExternalImageCustomizer::BlockDataForImage::~BlockDataForImage() {
    Clear();
}

bool OvuExternalImageCustomizer::BlockDataForImage::Allocate(int count) {
    Clear();
    for (int i = 0; i < count; ++i)
        m_images.push_back(new OvmImageElement);
    return true;
}

bool OvuExternalImageCustomizer::BlockDataForImage::Clear() {
    // False here means there was nothing to delete, so Allocate can ignore the result.
    if (m_images.empty())
        return false;
    for (OvmImageElement* image : m_images)
        delete image;
    m_images.clear();
    return true;
}

bool OvuExternalImageCustomizer::BlockDataForImage::Draw(OvvDrawMethodManager* manager, int view) {
    if (!manager)
        return Fail();
    if (!manager->IsShowExternalImageElement())
        return true;
    OvvImageElementDrawMethod* method = manager->GetImageElementDrawMethod();
    // The draw method is tested inside the loop, so a block without images succeeds even when the
    // manager has no such method.
    for (const OvmImageElement* image : m_images) {
        if (!method || !method->Draw(image, view, false))
            return false;
    }
    return true;
}

bool OvuExternalImageCustomizer::BlockDataForImage::SetVisible(const std::wstring& name, bool visible) {
    for (OvmImageElement* image : m_images) {
        if (image->GetUUID() == name) {
            image->SetShow(visible);
            return true;
        }
    }
    return false;
}

void OvuExternalImageCustomizer::SetUpBlockDataArray(int count, std::vector<BlockData*>& blocks) {
    // Drops the pointers without deleting the old blocks; their ownership must be settled before
    // the call.
    blocks.clear();
    for (int i = 0; i < count; ++i)
        blocks.push_back(new BlockDataForImage);
}

} // namespace ovbase
