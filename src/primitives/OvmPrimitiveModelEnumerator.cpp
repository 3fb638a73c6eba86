/*
 * Walks a model's group tree to the groups that hold elements, and from those to the single
 * elements. The element enumerator draws one group at a time from the group enumerator and uses up
 * its elements before asking for the next. Both keep spans over the live child lists, so the tree
 * must not change during a walk. The base enumerator's pick buffer methods are fallbacks that
 * report an unsupported operation.
 */
#include "ovbase/primitives/OvmPrimitiveModelEnumeratorRAII.h"

#include "ovbase/foundation/OvuLog.h"

#include <source_location>

namespace ovbase {
namespace {

// The range must not be empty; both callers make sure of that first.
template <class T>
T* TakeFront(std::span<T* const>& range) {
    T* front = range.front();
    range = range.subspan(1);
    return front;
}

// As a default argument, the source location is taken at the call, so the message names the method
// that was called.
bool FailUnsupported(std::source_location site = std::source_location::current()) {
    return Fail("This operation is not supported in this environment.", site);
}

} // namespace

OvmPrimitiveModel::LeafPrimitiveGroupEnumerator::LeafPrimitiveGroupEnumerator(const OvmPrimitiveModel* model,
                                                                              bool onlyVisible)
    : m_onlyVisible(onlyVisible) {
    if (model)
        m_pending.emplace_back(model->GetChildPrimitiveGroupArray());
}

// Goes depth first with m_pending as an explicit stack of the siblings still to visit. A null
// model leaves the stack empty, so the first call returns false.
bool OvmPrimitiveModel::LeafPrimitiveGroupEnumerator::GetNext(OvmPrimitiveGroup*& group) {
    while (!m_pending.empty()) {
        if (m_pending.back().empty()) {
            m_pending.pop_back();
            continue;
        }
        OvmPrimitiveGroup* next = TakeFront(m_pending.back());
        if (!next)
            continue;
        if (m_onlyVisible && !next->IsVisible()) {
            // A hidden group is counted once and its whole subtree is skipped, so hidden groups
            // below it are not counted.
            ++m_info.hiddenGroupNum;
        } else if (next->IsEmptyChildPrimitiveElement()) {
            m_pending.emplace_back(next->GetChildPrimitiveGroupArray());
        } else {
            group = next;
            return true;
        }
    }
    return false;
}

OvmPrimitiveModel::PrimitiveElementEnumerator::PrimitiveElementEnumerator(const OvmPrimitiveModel* model,
                                                                          bool onlyVisible)
    : m_groups(model, onlyVisible), m_onlyVisible(onlyVisible) {}

bool OvmPrimitiveModel::PrimitiveElementEnumerator::GetNext(OvmPrimitiveElement*& element) {
    while (true) {
        if (m_pending.empty()) {
            OvmPrimitiveGroup* group = nullptr;
            if (!m_groups.GetNext(group))
                return false;
            // This list is never empty, as the group enumerator only returns groups with elements,
            // so TakeFront is valid. Its entries may all be null or hidden, in which case the loop
            // moves on to the next group.
            m_pending = group->GetChildPrimitiveElementArray();
        }
        OvmPrimitiveElement* next = TakeFront(m_pending);
        if (next && (!m_onlyVisible || next->IsShow())) {
            element = next;
            return true;
        }
    }
}

OvmPrimitiveModelEnumeratorBase::~OvmPrimitiveModelEnumeratorBase() = default;

bool OvmPrimitiveModelEnumeratorBase::IsEnablePickBuffer(int) const {
    return false;
}

std::vector<float>& OvmPrimitiveModelEnumeratorBase::ModifyGLDepthBufferForPick(int) {
    FailUnsupported();
    // The caller needs a reference that outlives the call. All callers share this one vector, and
    // whatever they write stays in it.
    static std::vector<float> scratch;
    return scratch;
}

std::vector<unsigned char>& OvmPrimitiveModelEnumeratorBase::ModifyGLColorBufferForPick(int) {
    FailUnsupported();
    static std::vector<unsigned char> scratch;
    return scratch;
}

void OvmPrimitiveModelEnumeratorBase::SetValidGLDepthAndColorBufferForPick(int, bool) {
    FailUnsupported();
}

bool OvmPrimitiveModelEnumeratorBase::IsValidGLDepthAndColorBufferForPick(int) const {
    return FailUnsupported();
}

void OvmPrimitiveModelEnumeratorBase::InvalidateGLDepthAndColorBufferForPick(int) {
    FailUnsupported();
}

// Pairs InitializeEnumerator with FinalizeEnumerator on every way out of a scope. The enumerator
// is not owned and must outlive this object; null is allowed.
OvmPrimitiveModelEnumeratorRAII::OvmPrimitiveModelEnumeratorRAII(OvmPrimitiveModelEnumeratorBase* enumerator)
    : m_enumerator(enumerator) {
    if (m_enumerator)
        m_enumerator->InitializeEnumerator();
}

OvmPrimitiveModelEnumeratorRAII::~OvmPrimitiveModelEnumeratorRAII() {
    if (m_enumerator)
        m_enumerator->FinalizeEnumerator();
}

} // namespace ovbase
