#include "ovbase/foundation/OvxXMLPlatformUtils.h"

#include "ovbase/foundation/OvxDOMImplementation.h"

#include "jtns/JtLog.h"

#include <xercesc/util/PlatformUtils.hpp>

#include <mutex>

namespace ovbase {
namespace {

/// Guards the count, and with it the starting and stopping of the library.
constinit std::mutex g_guardMutex;

} // namespace

int OvxXMLPlatformUtils::UseXML::s_iInitialized_Num = 0;

OvxXMLPlatformUtils::UseXML::UseXML() {
    const std::scoped_lock lock(g_guardMutex);
    try {
        if (s_iInitialized_Num == 0)
            Initialize();
        ++s_iInitialized_Num;
        m_counted = true;
    } catch (...) {
        jtns::g_WriteLog(jtns::JT_LOG_ERROR, "Failed to initialize Xerces-C++", 0, false, __FILE__, __LINE__);
    }
}

OvxXMLPlatformUtils::UseXML::~UseXML() {
    const std::scoped_lock lock(g_guardMutex);
    if (m_counted && --s_iInitialized_Num == 0)
        Terminate();
}

bool OvxXMLPlatformUtils::UseXML::IsInitialized() const {
    const std::scoped_lock lock(g_guardMutex);
    return s_iInitialized_Num > 0;
}

void OvxXMLPlatformUtils::Initialize() {
    xercesc::XMLPlatformUtils::Initialize("en_US");
    OvxDOMImplementationRegistry::Initialize();
}

void OvxXMLPlatformUtils::Terminate() {
    OvxDOMImplementationRegistry::Terminate();
    xercesc::XMLPlatformUtils::Terminate();
}

} // namespace ovbase
