#pragma once

#include "ovbase/foundation/Export.h"

#include <memory>

namespace ovbase {

class OvvDrawMethodManager;
struct SymbolRegistry;

/// An overlay that a manager draws over a view after its scene, in DrawSymbols. A symbol is drawn by the manager
/// that it was added to until it is removed or destroyed.
///
/// A symbol may outlive its manager: it then forgets it, also when it was removed or copied.
class OVBASE_API OvvSymbol {
public:
    OvvSymbol() = default;
    /// The copy names the same manager but is not drawn by it.
    OvvSymbol(const OvvSymbol& other);
    OvvSymbol& operator=(const OvvSymbol& other);
    virtual ~OvvSymbol();

    virtual void Draw(int viewId) = 0;

    /// Null before it was added, and once its manager is gone.
    OvvDrawMethodManager* GetDrawMethodManager() const;
    void SetDrawMethodManager(OvvDrawMethodManager* manager);

private:
    std::weak_ptr<SymbolRegistry> m_registry;
};

} // namespace ovbase
