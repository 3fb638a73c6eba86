#pragma once

#include <atomic>

namespace testing_support {

/// While true, starting the XML library throws.
extern std::atomic<bool> g_failXmlStart;

} // namespace testing_support
