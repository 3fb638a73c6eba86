#version 130
// Removes a pixel that stands alone: among untouched neighbours it gets back what it showed before the point clouds,
// in front of nothing but background it takes the farthest touched neighbour. Taps as in the hole filling.

in vec4 OrgColor11;
in float OrgDepth01;
in float OrgDepth10;
in float OrgDepth11;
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

void main() {
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = 1.0;
    int x = gl_VertexID % width;
    int y = gl_VertexID / width;
    vertexColor = vec4(0.0, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
    gl_Position = vec4(-2.0, -2.0, -2.0, 1.0);
    if (x + 2 >= width || abs(OrgDepth11 - CurDepth11) <= 0.000001)
        return;

    float org[4] = float[4](OrgDepth01, OrgDepth10, OrgDepth12, OrgDepth21);
    float cur[4] = float[4](CurDepth01, CurDepth10, CurDepth12, CurDepth21);
    vec4 colors[4] = vec4[4](CurColor01, CurColor10, CurColor12, CurColor21);
    bool allUntouched = true;
    bool allBackground = true;
    int farthest = -1;
    float farthestDepth = -10.0;
    for (int i = 0; i < 4; ++i) {
        bool untouched = abs(org[i] - cur[i]) < 0.000001;
        allUntouched = allUntouched && untouched;
        allBackground = allBackground && (untouched || cur[i] * 0.999 > CurDepth11);
        if (!untouched && cur[i] > farthestDepth) {
            farthest = i;
            farthestDepth = cur[i];
        }
    }
    float depth;
    if (allUntouched) {
        vertexColor = OrgColor11;
        depth = OrgDepth11;
    } else if (allBackground && farthest >= 0) {
        vertexColor = colors[farthest];
        depth = farthestDepth;
    } else {
        return;
    }
    gl_Position = vec4(-1.0 + 2.0 * (1.5 + float(x)) / float(width), -1.0 + 2.0 * (1.5 + float(y)) / float(height),
                       depth * 2.0 - 1.0, 1.0);
}
