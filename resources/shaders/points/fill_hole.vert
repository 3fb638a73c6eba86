#version 130
// Fills a one-pixel hole from its neighbours in front of it. Vertex i stands for the 3 x 3 block whose lower left
// pixel is pixel i; tap ab is column a, row b of the block, and 11 its centre. Org: before the point clouds; Cur: now.

in float OrgDepth01;
in float OrgDepth10;
in float OrgDepth12;
in float OrgDepth21;
in vec4 CurColor01;
in vec4 CurColor10;
in vec4 CurColor12;
in vec4 CurColor21;
in float CurDepth01;
in float CurDepth10;
in float CurDepth11;
in float CurDepth12;
in float CurDepth21;
uniform int width;
uniform int height;
out vec4 vertexColor;
out float gl_ClipDistance[6];

bool Valid(float org, float cur) {
    return abs(org - cur) > 0.000001 && cur * 1.001 < CurDepth11;
}

bool Close(float a, float b) {
    return a * 0.999 < b && b < a * 1.001;
}

void main() {
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = 1.0;
    int x = gl_VertexID % width;
    int y = gl_VertexID / width;
    vertexColor = vec4(0.0, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
    gl_Position = vec4(-2.0, -2.0, -2.0, 1.0);
    if (x + 2 >= width)
        return;

    bool valid[4] = bool[4](Valid(OrgDepth01, CurDepth01), Valid(OrgDepth10, CurDepth10),
                            Valid(OrgDepth12, CurDepth12), Valid(OrgDepth21, CurDepth21));
    vec4 colors[4] = vec4[4](CurColor01, CurColor10, CurColor12, CurColor21);
    float depths[4] = float[4](CurDepth01, CurDepth10, CurDepth12, CurDepth21);
    bool replace = false;
    float depth = 0.0;
    if (valid[2] && valid[1]) {
        if (Close(CurDepth12, CurDepth10)) {
            vertexColor = 0.5 * (CurColor12 + CurColor10);
            depth = 0.5 * (CurDepth12 + CurDepth10);
            replace = true;
        }
    } else if (valid[0] && valid[3]) {
        if (Close(CurDepth01, CurDepth21)) {
            vertexColor = 0.5 * (CurColor01 + CurColor21);
            depth = 0.5 * (CurDepth01 + CurDepth21);
            replace = true;
        }
    } else {
        int count = 0;
        int farthest = -1;
        for (int i = 0; i < 4; ++i) {
            if (!valid[i])
                continue;
            ++count;
            if (farthest < 0 || depths[i] > depths[farthest])
                farthest = i;
        }
        if (count >= 2) {
            vertexColor = colors[farthest];
            depth = depths[farthest];
            replace = true;
        }
    }
    if (replace)
        gl_Position = vec4(-1.0 + 2.0 * (1.5 + float(x)) / float(width), -1.0 + 2.0 * (1.5 + float(y)) / float(height),
                           depth * 2.0 - 1.0, 1.0);
}
