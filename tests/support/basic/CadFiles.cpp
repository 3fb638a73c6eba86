/*
 * Makes small CAD models for tests: an OBJ text that is returned, and a glTF file that goes to
 * disk with its buffer.
 */
#include "support/basic/CadFiles.h"

#include "support/basic/Sandbox.h"

#include <fmt/format.h>

namespace testing_support {

std::string RectangleObj(double x0, double y0, double x1, double y1, double z) {
    // Negative indices count back from the latest vertex, so the face still finds its corners when
    // this text follows other vertices.
    return fmt::format("v {0} {1} {4}\nv {2} {1} {4}\nv {2} {3} {4}\nv {0} {3} {4}\nf -4 -3 -2 -1\n", x0, y0, x1, y1,
                       z);
}

platform::SystemPath WriteNestedModel(const platform::SystemPath& file, const std::string& bufferUri) {
    // Two triangles: 6 corners of 3 floats, 4 bytes each, make the 72 bytes that the JSON
    // declares.
    const float square[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
    WriteFile(file.Folder() / "square.bin", {reinterpret_cast<const char*>(square), sizeof square});
    // glTF lists a matrix by columns, so this one turns y into z: corner (1, 1, 0) becomes (1, 0,
    // 1), and (12, 0, 2) once the assembly has scaled and moved it.
    return WriteFile(file, R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 1]}],
        "nodes": [{"mesh": 0}, {"children": [2, 3], "translation": [10, 0, 0], "scale": [2, 2, 2]},
                  {"mesh": 0, "translation": [0, 0, 1]},
                  {"mesh": 0, "matrix": [1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 6, "type": "VEC3"}],
        "bufferViews": [{"buffer": 0, "byteLength": 72}],
        "buffers": [{"byteLength": 72, "uri": ")" +
                               bufferUri + "\"}]}");
}

} // namespace testing_support
