#include "jtns/JtPolygon.h"

#include "FlatLoop.h"
#include "LoopValidation.h"
#include "MonotoneDivision.h"

#include <GL/glu.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace jtns {
namespace {

struct Vertex {
    GLdouble position[3];
    JtLoopVertex source;

    Vec2 Flat() const { return {position[0], position[1]}; }
};

/// Joins the triangles that come out of the tessellator into fans.
class FanCollector {
public:
    void Attach(GLUtesselator* tessellator) {
        gluTessCallback(tessellator, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&OnBegin));
        gluTessCallback(tessellator, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
        gluTessCallback(tessellator, GLU_TESS_COMBINE, reinterpret_cast<_GLUfuncptr>(&OnCombine));
    }

    std::vector<JtFan> TakeFans() { return std::move(m_fans); }

private:
    static void OnBegin(GLenum primitive, FanCollector* self) {
        self->m_primitive = primitive;
        self->m_run.clear();
    }

    static void OnVertex(const Vertex* vertex, FanCollector* self) {
        self->m_run.push_back(vertex);
        if (self->m_run.size() >= 3)
            self->AddLatestTriangle();
    }

    /// Results can only name given points, so the weightiest of those that meet or cross here stands in.
    static void OnCombine(const GLdouble*, Vertex* sources[4], const GLfloat weights[4], Vertex** result) {
        Vertex* weightiest = sources[std::max_element(weights, weights + 4) - weights];
        *result = weightiest ? weightiest : sources[0];
    }

    void AddLatestTriangle() {
        const std::size_t last = m_run.size() - 1;
        const Vertex& a = *m_run[last - 2];
        const Vertex& b = *m_run[last - 1];
        const Vertex& c = *m_run[last];
        if (m_primitive == GL_TRIANGLE_FAN)
            AddTriangle(*m_run.front(), b, c);
        else if (m_primitive == GL_TRIANGLE_STRIP)
            last % 2 == 0 ? AddTriangle(b, c, a) : AddTriangle(a, c, b);
        else if (last % 3 == 2)
            AddTriangle(a, b, c);
    }

    void AddTriangle(const Vertex& a, const Vertex& b, const Vertex& c) {
        AddTriangleToFans(m_fans, {a.Flat(), b.Flat(), c.Flat()}, {a.source, b.source, c.source});
    }

    GLenum m_primitive = GL_TRIANGLES;
    std::vector<const Vertex*> m_run;
    std::vector<JtFan> m_fans;
};

/// The tessellator works at every crossing, and n edges can cross about n * n / 2 times: beyond this many points a
/// face must be valid. At this size the worst face takes a few milliseconds.
constexpr std::size_t kMaxPointNumWhereEdgesMayMeet = 64;

std::size_t CountPoints(const std::vector<FlatLoop>& loops) {
    std::size_t count = 0;
    for (const FlatLoop& loop : loops)
        count += loop.size();
    return count;
}

std::vector<std::vector<Vertex>> MakeContours(const std::vector<FlatLoop>& loops) {
    std::vector<std::vector<Vertex>> contours(loops.size());
    for (std::size_t loop = 0; loop < loops.size(); ++loop) {
        for (std::size_t point = 0; point < loops[loop].size(); ++point)
            contours[loop].push_back({{loops[loop][point].x, loops[loop][point].y, 0}, {loop, point}});
    }
    return contours;
}

} // namespace

// The tessellator looks for the edge beside each new vertex by walking all the edges it has in hand, which costs the
// square of the points on a face with many edges side by side (64,000 points took 26 s). So a valid face is divided by
// a sweep of our own, and the tessellator is kept for the small faces whose edges meet, where it finds the crossings.
std::vector<JtFan> g_DivideToSemiConvexPolygon(const float normal[3], const std::vector<JtLoop>& loops) {
    const std::vector<FlatLoop> flat = Flatten(loops, normal);
    if (AreValidFlatLoops(flat)) {
        if (std::optional<std::vector<JtFan>> fans = DivideValidLoops(flat))
            return *std::move(fans);
    } else if (CountPoints(flat) > kMaxPointNumWhereEdgesMayMeet) {
        return {};
    }
    std::vector<std::vector<Vertex>> contours = MakeContours(flat);
    const std::unique_ptr<GLUtesselator, decltype(&gluDeleteTess)> tessellator(gluNewTess(), &gluDeleteTess);
    if (!tessellator || contours.empty() || contours.front().size() < 3)
        return {};

    FanCollector collector;
    collector.Attach(tessellator.get());
    gluTessProperty(tessellator.get(), GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tessellator.get(), 0, 0, 1);

    gluTessBeginPolygon(tessellator.get(), &collector);
    for (std::vector<Vertex>& contour : contours) {
        gluTessBeginContour(tessellator.get());
        for (Vertex& vertex : contour)
            gluTessVertex(tessellator.get(), vertex.position, &vertex);
        gluTessEndContour(tessellator.get());
    }
    gluTessEndPolygon(tessellator.get());
    return collector.TakeFans();
}

} // namespace jtns
