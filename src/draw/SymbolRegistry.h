#pragma once

#include <set>

namespace ovbase {

class OvvDrawMethodManager;
class OvvSymbol;

/// The symbols that a manager draws. It lives as long as the manager; symbols hold it weakly, so that one that
/// outlives the manager knows.
struct SymbolRegistry {
    OvvDrawMethodManager* manager = nullptr;
    std::set<OvvSymbol*> symbols; ///< Drawn in this order.
};

} // namespace ovbase
