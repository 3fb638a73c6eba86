#include "ovbase/foundation/OvuUserInterface.h"

#include <atomic>

namespace ovbase {
namespace {

std::atomic<OvuUserInterface*> g_installed = nullptr;

} // namespace

OvuUserInterface::~OvuUserInterface() {
    OvuUserInterface* self = this;
    g_installed.compare_exchange_strong(self, nullptr);
}

void OvuUserInterface::Install(OvuUserInterface* userInterface) {
    g_installed = userInterface;
}

OvuUserInterface* OvuUserInterface::GetInstalled() {
    return g_installed;
}

} // namespace ovbase
