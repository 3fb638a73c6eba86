#pragma once

namespace ovbase {

/// Outcome of the texture operations and of calls into the optional image module.
enum OV_RESULT : int {
    OV_RESULT_SUCCESS = 0,
    OV_RESULT_TEXTURE_FRAME_FAILED = 1,     ///< The plane has no usable texture frame.
    OV_RESULT_MISSING_INPUT = 2,            ///< No texture list, image file or work folder.
    OV_RESULT_NO_TEXTURE = 3,               ///< The element has no texture support, layout or texture.
    OV_RESULT_FAILED = 4,                   ///< The module or a file copy reported failure.
    OV_RESULT_NO_MODULE_LOADER = 5,         ///< The environment is not initialised.
    OV_RESULT_MISSING_OPTIONAL_LIBRARY = 6, ///< The module or its entry point is absent.
    OV_RESULT_IMAGE_REFUSED = 7,            ///< The texture list did not take the image.
};

} // namespace ovbase
