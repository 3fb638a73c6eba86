#version 130
// The last finished picture, carried into the moved view behind everything drawn now.

in vec4 color;
in float depthOriginal; // before the point clouds
in float depthClean;    // of the previous picture
uniform mat4 matMV;
uniform mat4 matPJ;
uniform mat4 matMVPInv; // of the previous picture
uniform int width;
uniform int height;
out vec4 vertexColor;
out float gl_ClipDistance[6];

void main() {
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = 1.0;
    int x = gl_VertexID % width;
    int y = gl_VertexID / width;
    vec4 p = vec4(-2.0, -2.0, -2.0, 1.0);
    float latest = 1.0;
    if (abs(depthOriginal - depthClean) > 0.000001) {
        p = vec4(-1.0 + 2.0 * (0.5 + float(x)) / float(width), -1.0 + 2.0 * (0.5 + float(y)) / float(height),
                 depthClean * 2.0 - 1.0, 1.0);
        p = matPJ * matMV * (matMVPInv * p);
        p /= p.w;
        latest = 0.5 * (p.z + 1.0);
    }
    p.z = 1.0 - 0.001 * (1.0 - p.z);
    gl_Position = p;
    vertexColor = color;
    float ratio = 1.0;
    float org = 1.0 - depthClean;
    float lat = 1.0 - latest;
    if (org > 0.00001 && lat > org)
        ratio = lat / org;
    gl_PointSize = 1.0 + ratio;
}
