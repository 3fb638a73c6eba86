#pragma once

/// Marks a class or function as part of the shared libraries' interface; everything else is hidden.
#define OVBASE_API __attribute__((visibility("default")))
