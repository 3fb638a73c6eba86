#version 130
// One point per pixel of the read-back image: a pixel that only a coarser level wrote gets back what it showed before
// the point clouds were drawn. Depths are read back in 0..1.

in vec4 color;           // before the point clouds
in float depthOriginal;  // before the point clouds
in float depthClean;     // after the last finished, coarser level
in float depthLatest;    // after the nodes of this level
uniform int width;
uniform int height;
out vec4 vertexColor;
out float gl_ClipDistance[6];

void main() {
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = 1.0; // section planes cut the points, not this image
    int x = gl_VertexID % width;
    int y = gl_VertexID / width;
    vec2 centre = vec2(-1.0 + 2.0 * (0.5 + float(x)) / float(width), -1.0 + 2.0 * (0.5 + float(y)) / float(height));
    if (abs(depthOriginal - depthClean) > 0.000001 && abs(depthClean - depthLatest) < 0.00001)
        gl_Position = vec4(centre, depthOriginal * 2.0 - 1.0, 1.0);
    else
        gl_Position = vec4(-2.0, -2.0, -2.0, 1.0);
    gl_PointSize = 1.0;
    vertexColor = color;
}
