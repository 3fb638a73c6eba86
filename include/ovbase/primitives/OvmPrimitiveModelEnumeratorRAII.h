/*
 * Wraps a pointer to an OvmPrimitiveModelEnumeratorBase and forwards each operation to it inline.
 * The operations are protected in that base, so drawing and picking code reaches them through the
 * friendship the base grants this class. Callers test IsValid once, then loop on
 * FindNextPrimitiveModel and query the current model between two calls.
 */
#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/primitives/OvmPrimitiveModelEnumeratorBase.h"

#include <cstdint>
#include <vector>

namespace ovbase {

/// One walk over an enumerator, which it starts and ends but does not own. Everything after IsValid requires it.
class OVBASE_API OvmPrimitiveModelEnumeratorRAII {
public:
    explicit OvmPrimitiveModelEnumeratorRAII(OvmPrimitiveModelEnumeratorBase* enumerator);
    OvmPrimitiveModelEnumeratorRAII(const OvmPrimitiveModelEnumeratorRAII&) = default;
    OvmPrimitiveModelEnumeratorRAII& operator=(const OvmPrimitiveModelEnumeratorRAII&) = default;
    ~OvmPrimitiveModelEnumeratorRAII();

    // Tests the pointer alone, so true does not mean that there is a model to visit. The
    // forwarders below dereference the pointer unchecked.
    bool IsValid() const { return m_enumerator != nullptr; }

    bool FindNextPrimitiveModel() { return m_enumerator->FindNextPrimitiveModel(); }
    std::int64_t GetTextureListID() const { return m_enumerator->GetTextureListID(); }
    bool IsShow() const { return m_enumerator->IsShow(); }
    OvmPrimitiveModel::SystemType GetSystemType() const { return m_enumerator->GetSystemType(); }
    // Where the result comes from OvmPrimitiveModel::GetOctreeEnumerator, a later call that
    // rebuilds a dirty octree ends its life, so finish one octree walk before asking for another.
    OvmPrimitiveModel::OctreeEnumerator GetOctreeEnumerator(const OvbMatrix4& viewMatrix,
                                                            const std::vector<OvbPlane>& cullingPlanes,
                                                            const OvbCoord3& eyePoint, bool approximateArea,
                                                            bool forDetailTexture) const {
        return m_enumerator->GetOctreeEnumerator(viewMatrix, cullingPlanes, eyePoint, approximateArea,
                                                 forDetailTexture);
    }
    OvbMatrix4 GetInstanceMatrix() const { return m_enumerator->GetInstanceMatrix(); }
    std::uint32_t GetInvalidateTextureModeDrawingColorTime() const {
        return m_enumerator->GetInvalidateTextureModeDrawingColorTime();
    }
    void InvalidateTextureModeDrawingColor() const { m_enumerator->InvalidateTextureModeDrawingColor(); }

    // Ask this before using the buffers of a view, because an enumerator that keeps the base
    // behaviour has none.
    bool IsEnablePickBuffer(int viewId) const { return m_enumerator->IsEnablePickBuffer(viewId); }
    // The reference leads to storage outside this object, so writing through it changes what later
    // callers see.
    std::vector<float>& ModifyGLDepthBufferForPick(int viewId) {
        return m_enumerator->ModifyGLDepthBufferForPick(viewId);
    }
    std::vector<unsigned char>& ModifyGLColorBufferForPick(int viewId) {
        return m_enumerator->ModifyGLColorBufferForPick(viewId);
    }
    void SetValidGLDepthAndColorBufferForPick(int viewId, bool valid) {
        m_enumerator->SetValidGLDepthAndColorBufferForPick(viewId, valid);
    }
    bool IsValidGLDepthAndColorBufferForPick(int viewId) const {
        return m_enumerator->IsValidGLDepthAndColorBufferForPick(viewId);
    }
    void InvalidateGLDepthAndColorBufferForPick(int viewId) {
        m_enumerator->InvalidateGLDepthAndColorBufferForPick(viewId);
    }

private:
    // The walk's position is not kept here: copies share this pointer, and advancing one advances
    // the other.
    OvmPrimitiveModelEnumeratorBase* m_enumerator;
};

} // namespace ovbase
