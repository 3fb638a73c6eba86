// The XML library's start as this test program sees it: the library's own, unless a test makes it throw, as it may
// when the process runs out of memory.
#include "XmlStart.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <dlfcn.h>

#include <stdexcept>

namespace testing_support {

std::atomic<bool> g_failXmlStart{false};

} // namespace testing_support

XERCES_CPP_NAMESPACE_BEGIN

// Takes the place of the library's own for the whole program, which reaches the library's through the dynamic linker.
void XMLPlatformUtils::Initialize(const char* const locale, const char* const nlsHome, PanicHandler* const panicHandler,
                                  MemoryManager* const memoryManager) {
    if (testing_support::g_failXmlStart)
        throw std::runtime_error("the XML library does not start");
    using Start = void (*)(const char*, const char*, PanicHandler*, MemoryManager*);
    static const auto start = reinterpret_cast<Start>(dlsym(
        RTLD_NEXT, "_ZN11xercesc_3_216XMLPlatformUtils10InitializeEPKcS2_PNS_12PanicHandlerEPNS_13MemoryManagerE"));
    if (!start)
        throw std::runtime_error("the XML library's start is not found");
    start(locale, nlsHome, panicHandler, memoryManager);
}

XERCES_CPP_NAMESPACE_END
