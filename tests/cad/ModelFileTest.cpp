/*
 * Writes model files in several formats, sound and damaged, opens them through OpenedModel and
 * checks the triangles, boxes and results that come back. Most tests start from one triangle, held
 * as the same three corners in text and binary form, and damage or cut its bytes. FirstPart() and
 * FirstFace() lead from a model to its geometry, which has to be activated before its vertices can
 * be read, since it may be lying in a work file. Other tests cover nested instances, references to
 * other files, the work file itself and the coarse level.
 */
#include "OpenedModel.h"
#include "hbx/HbxOutOfCore.h"
#include "hbx/HbxWork.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "support/basic/CadFiles.h"
#include "support/basic/Sandbox.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>

namespace hbx {
namespace {

using namespace testing_support;
using namespace std::string_literals;

// Gives the values as they lie in memory, zero bytes included. The files are little-endian, so
// this fits a little-endian machine.
template <class T>
std::string Bytes(std::initializer_list<T> values) {
    return {reinterpret_cast<const char*>(values.begin()), values.size() * sizeof(T)};
}

// Ends right after the line end of end_header, so whatever is appended is the body: three vertices
// of three floats, then a face as a one-byte count and int indices.
std::string PlyHeader(std::string_view format) {
    return fmt::format("ply\nformat {} 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                       "element face 1\nproperty list uchar int vertex_indices\nend_header\n",
                       format);
}

const std::string kTextPly = PlyHeader("ascii") + "1 2 3\n4 2 3\n1 6 5\n3 0 1 2\n";
const std::string kCorners = Bytes<float>({1, 2, 3, 4, 2, 3, 1, 6, 5});

/// The triangle (1, 2, 3), (4, 2, 3), (1, 6, 5) in each format.
const std::pair<const char*, std::string> kTriangleFiles[] = {
    {"text.stl",
     "solid t\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 4 2 3\nvertex 1 6 5\nendloop\nendfacet\n"
     "endsolid t\n"},
    {"binary.STL", std::string(80, ' ') + Bytes<int>({1}) + Bytes<float>({0, 0, 0}) + kCorners + "\0\0"s},
    {"三角.obj", "v 1 2 3\nv 4 2 3\nv 1 6 5\nv 99 99 99\nf 1 2 3\nl 1 4\n"},
    {"text.ply", kTextPly},
    {"binary.ply", PlyHeader("binary_little_endian") + kCorners + "\3" + Bytes<int>({0, 1, 2})},
    {"unknown.extension", kTextPly}};

// Throws if the root assembly has no instance.
const HbxInstance& FirstPart(const HbxModelStatus& model) {
    return model.Find(model.GetRootInstance().assembly)->instances.at(0);
}

// Activates the shape first, as the vertices may be empty until then. The reference points into
// the model and must not outlive it. Levels out of range are accepted: -1 gives the finest and 99
// the coarsest.
const HbxFace& FirstFace(const HbxModelStatus& model, int level = 0) {
    const HbxOutOfCoreData* shape = model.Find(FirstPart(model).Level(level));
    EXPECT_TRUE(shape->Activate());
    return shape->Faces().at(0);
}

TEST(ModelFile, EveryFormatGivesTheSameTriangle) {
    for (const auto& [name, bytes] : kTriangleFiles) {
        SCOPED_TRACE(name);
        const OpenedModel opened(WriteFile(Scratch(name), bytes));
        ASSERT_TRUE(opened.model);
        // Corners must come in file order. In the OBJ file the vertex at 99 is used only by a
        // line, and neither the triangle nor the box may take it in.
        EXPECT_EQ(FirstFace(*opened.model).vertices, (std::vector<float>{1, 2, 3, 4, 2, 3, 1, 6, 5}));
        EXPECT_EQ(opened.model->GetRootInstance().box.max, (GCoord3{4, 6, 5}));
        // The edges (3, 0, 0) and (0, 4, 2) have the cross product (0, -6, 12), whose unit vector
        // has z = 0.894. The binary STL file states a zero normal, so there it has to be computed.
        EXPECT_GT(FirstFace(*opened.model).normals.at(2), 0.8);
    }
}

TEST(ModelFile, AFaceIsNeverWrittenOverAnotherWhenTheWorkFileCannotTellItsSize) {
    const auto work =
        std::make_shared<platform::File>(testing_support::Scratch("faces.work"), platform::File::Mode::CreateNew);
    ASSERT_TRUE(*work);
    // Nine consecutive values from `first`: 1 to 9, 100 to 108 and 200 to 208 do not overlap, so a
    // face written over another shows at once.
    const auto face = [](float first) {
        HbxFace made;
        for (int i = 0; i < 9; ++i)
            made.vertices.push_back(first + static_cast<float>(i));
        made.normals.assign(9, 0.0f);
        made.indices = {0, 1, 2};
        return made;
    };
    HbxOutOfCoreData shape;
    shape.AddFace(face(1), work);
    {
        // The second face has no end of the file to go behind, so it stays in memory.
        const testing_support::FailingFileCall failing(platform::OpenFileCall::Status, EIO, 1);
        shape.AddFace(face(100), work);
        EXPECT_TRUE(failing.Reached());
    }
    // The status call works again here, so this face may go to the file, and it must land behind
    // the first one.
    shape.AddFace(face(200), work);
    ASSERT_TRUE(shape.Activate());
    ASSERT_EQ(shape.Faces().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(shape.Faces()[i].vertices, face(i == 0 ? 1 : i == 1 ? 100 : 200).vertices) << i;
}

TEST(ModelFile, BinaryPlyMayBeginWithTheByteOfALineEnd) {
    std::string corners = kCorners;
    // Changes only the lowest byte of the first float, from 1 to about 1.0000012, so the largest
    // corner stays (4, 6, 5). A reader that skips line ends after the header would swallow this
    // byte and shift all that follows.
    corners[0] = '\n';
    const std::string header = PlyHeader("binary_little_endian");
    for (const std::string& start : {header, platform::ReplaceAll(header, "\n", "\r\n")}) {
        const OpenedModel opened(WriteFile(Scratch("a.ply"), start + corners + "\3" + Bytes<int>({0, 1, 2})));
        ASSERT_TRUE(opened.model);
        EXPECT_EQ(opened.model->GetRootInstance().box.max, (GCoord3{4, 6, 5}));
    }
}

TEST(ModelFile, NestedInstancesShareTheirShapeAndGiveTheKnownBoxAndArea) {
    const OpenedModel opened(WriteNestedModel(Scratch("nested.gltf")));
    ASSERT_TRUE(opened.model);
    const HbxInstance& root = opened.model->GetRootInstance();
    EXPECT_EQ(root.box.min, (GCoord3{0, 0, 0}));
    EXPECT_EQ(root.box.max, (GCoord3{12, 2, 2}));
    const std::vector<HbxInstance>& parts = opened.model->Find(root.assembly)->instances;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].box.min, (GCoord3{10, 0, 2}));
    // Parts 0 and 2 refer to the same shape levels and differ only in their matrices.
    EXPECT_EQ(parts[0].levels, parts[2].levels);

    // A unit square, and two squares scaled by 2: one moved, one turned upright.
    double area = 0;
    for (const HbxInstance& part : parts) {
        const HbxOutOfCoreData* shape = opened.model->Find(part.Level(0));
        ASSERT_TRUE(shape && shape->Activate());
        for (const HbxFace& face : shape->Faces()) {
            for (std::size_t i = 0; i + 2 < face.indices.size(); i += 3) {
                GCoord3 corners[3];
                for (int k = 0; k < 3; ++k) {
                    // Three floats per vertex; at() throws on an index past the end. The corner is
                    // moved by the part's matrix, without which each square would count as 1 and
                    // the sum would be 3.
                    const float* vertex = &face.vertices.at(3 * face.indices[i + k]);
                    (corners[k] = {vertex[0], vertex[1], vertex[2]}) *= part.matrix;
                }
                const GCoord3 u{corners[1].x - corners[0].x, corners[1].y - corners[0].y, corners[1].z - corners[0].z};
                const GCoord3 v{corners[2].x - corners[0].x, corners[2].y - corners[0].y, corners[2].z - corners[0].z};
                // Half the length of the cross product of two edges is the triangle's area,
                // however it is turned in space.
                area += std::hypot(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x) / 2;
            }
        }
    }
    EXPECT_NEAR(area, 1 + 4 + 4, 1e-9);
}

TEST(ModelFile, ReferencesStayInsideTheFolder) {
    const std::string outside = (WriteNestedModel(Scratch("model.gltf")).Folder() / "square.bin").string();
    platform::MakeFolders(Scratch("in/sub"));
    std::filesystem::create_symlink(outside, Scratch("in/link.bin").string());
    // Two ways up with "..", one of them through a real subfolder, then a link inside the folder
    // that leads out, and an absolute path. The target exists each time, so a refusal is not for
    // want of the file.
    for (const std::string& uri : {"../square.bin"s, "sub/../../square.bin"s, "link.bin"s, outside}) {
        const platform::SystemPath file = WriteNestedModel(Scratch("in/model.gltf"), uri);
        // Leaves no square.bin beside the model that could be read in place of the one outside.
        platform::RemoveFile(Scratch("in/square.bin"));
        EXPECT_EQ(OpenedModel(file).result, kNotAModel) << uri;
    }

    // The counterpart: a file in a subfolder is accepted, so the refusals above are not due to the
    // folder part of the reference.
    platform::CopyFile(outside, Scratch("in/sub/own.bin"));
    EXPECT_TRUE(OpenedModel(WriteNestedModel(Scratch("in/model.gltf"), "sub/own.bin")).model);
}

TEST(ModelFile, DamagedFilesAreRefused) {
    // A file that cannot be read has a result of its own, apart from one whose content is refused.
    EXPECT_EQ(OpenedModel(Scratch("missing.stl")).result, kCannotReadFile);
    // Counts far beyond the data, indices past the last vertex, a broken header line, a coordinate
    // that is no number, and a well-formed file in a format that is not read. The STL file claims
    // 2000000000 triangles but holds the 50 bytes of one.
    const std::pair<const char*, std::string> damaged[] = {
        {"count.ply", platform::ReplaceAll(kTextPly, "vertex 3", "vertex 2000000000")},
        {"index.ply", platform::ReplaceAll(kTextPly, "3 0 1 2", "3 0 1 7")},
        {"list.ply", platform::ReplaceAll(kTextPly, "3 0 1 2", "2000000000 0 1 2")},
        {"property.ply", platform::ReplaceAll(kTextPly, "float z", "float\nz")},
        {"index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"},
        {"nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"count.stl", std::string(80, ' ') + Bytes<int>({2000000000}) + std::string(50, '\0')},
        {"other.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"}};
    for (const auto& [name, bytes] : damaged)
        EXPECT_EQ(OpenedModel(WriteFile(Scratch(name), bytes)).result, kNotAModel) << name;
}

TEST(ModelFile, EveryTruncationIsRefusedOrReadSafely) {
    for (const auto& [name, bytes] : kTriangleFiles) {
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            const OpenedModel opened(WriteFile(Scratch(name), bytes.substr(0, size)));
            // Some cuts still leave the whole triangle, such as a text PLY without its last line
            // end or an OBJ file without its line element. Such a file may open, but then with all
            // three indices.
            if (opened.model) {
                EXPECT_EQ(FirstFace(*opened.model).indices.size(), 3u) << name << " cut at " << size;
            }
        }
    }
}

TEST(ModelFile, WorkFolderHoldsTheTrianglesUntilTheyAreNeeded) {
    HbxSetWork(Scratch("work/cad").wstring());
    const OpenedModel opened(WriteFile(Scratch("a.ply"), kTextPly));
    // Reset before the first assertion that could leave the test, so that later tests do not
    // inherit the folder.
    HbxSetWork({});
    ASSERT_TRUE(opened.model);
    // Looks at the shape directly, because FirstFace() would activate it and load the vertices.
    EXPECT_TRUE(opened.model->Find(FirstPart(*opened.model).Level(0))->Faces().at(0).vertices.empty());
    // Succeeds only if no entry is left in the folder, although the triangles are still to be
    // read: the next line has to get them without a name to open.
    EXPECT_TRUE(platform::RemoveEmptyFolder(Scratch("work/cad")));
    EXPECT_EQ(FirstFace(*opened.model).vertices, (std::vector<float>{1, 2, 3, 4, 2, 3, 1, 6, 5}));
    EXPECT_EQ(FirstFace(*opened.model).indices, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(ModelFile, CoarseLevelKeepsTheOutlineWithFewerTriangles) {
    std::string ribbon;
    for (int i = 0; i < 1280; ++i)
        ribbon += RectangleObj(i, 0, i + 1, 100);
    const OpenedModel opened(WriteFile(Scratch("ribbon.obj"), ribbon));
    ASSERT_TRUE(opened.model);
    // 1280 rectangles of two triangles each make 2560; the coarse level may keep half of them at
    // most.
    EXPECT_EQ(FirstFace(*opened.model, -1).indices.size(), 3u * 2560);

    const HbxFace& coarse = FirstFace(*opened.model, 99);
    EXPECT_LE(coarse.indices.size(), 3u * 1280);
    double area = 0;
    for (std::size_t i = 0; i < coarse.indices.size(); i += 3) {
        const auto corner = [&](int k) { return &coarse.vertices[3 * coarse.indices[i + k]]; };
        const float *a = corner(0), *b = corner(1), *c = corner(2);
        // The area is signed, so a triangle that was turned over lowers the sum. The total of
        // 128000 may be off by 1280, which is 1 percent.
        area += ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
    }
    EXPECT_NEAR(area, 1280 * 100, 1280);
}

} // namespace
} // namespace hbx
