/*
 * Ties symbols to a manager through a registry that a symbol refers to weakly, so that either may
 * end first. AddSymbol links a symbol and lists it for drawing; the symbol's destructor takes it
 * off the list.
 */
#include "ovbase/draw/OvvSymbol.h"

#include "draw/ManagerState.h"
#include "draw/SymbolRegistry.h"

namespace ovbase {

// The copy refers to the same registry but is not in its set, so it is not drawn until it is
// added.
OvvSymbol::OvvSymbol(const OvvSymbol&) = default;

OvvSymbol& OvvSymbol::operator=(const OvvSymbol& other) {
    if (this != &other) {
        // A registered symbol that takes another's manager is no longer drawn by its own.
        if (const auto registry = m_registry.lock())
            registry->symbols.erase(this);
        m_registry = other.m_registry;
    }
    return *this;
}

OvvSymbol::~OvvSymbol() {
    if (const auto registry = m_registry.lock())
        registry->symbols.erase(this);
}

OvvDrawMethodManager* OvvSymbol::GetDrawMethodManager() const {
    const auto registry = m_registry.lock();
    return registry ? registry->manager : nullptr;
}

void OvvSymbol::SetDrawMethodManager(OvvDrawMethodManager* manager) {
    m_registry = manager ? ManagerState::Of(*manager).symbols : nullptr;
}

void OvvDrawMethodManager::AddSymbol(OvvSymbol* symbol) {
    if (!symbol)
        return;
    symbol->SetDrawMethodManager(this);
    m_state->symbols->symbols.insert(symbol);
}

void OvvDrawMethodManager::RemoveSymbol(OvvSymbol* symbol) {
    m_state->symbols->symbols.erase(symbol);
}

bool OvvDrawMethodManager::DrawSymbols(int viewId) {
    // A symbol may remove itself or another while it draws.
    const std::set<OvvSymbol*> symbols = m_state->symbols->symbols;
    for (OvvSymbol* symbol : symbols) {
        // The destructor erases a symbol from the live set, so one deleted earlier in this loop is
        // skipped without touching its memory.
        if (m_state->symbols->symbols.contains(symbol))
            symbol->Draw(viewId);
    }
    return true;
}

} // namespace ovbase
