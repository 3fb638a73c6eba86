#pragma once

/// Whether the X display that DISPLAY names answers. Kept apart from the window code, whose names the X headers'
/// macros would clash with.
bool XDisplayAnswers();
