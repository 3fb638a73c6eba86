#version 130
// Cube silhouettes (kinds 7 and 8): a fragment on the far side of a silhouette edge from the sprite's centre is
// dropped. The sprite coordinate t grows downwards, the corners' y upwards.

in vec4 vertexColor;
in vec2 posCut[8];
flat in int outline;
out vec4 fragmentColor;

const ivec2 kEdges[12] = ivec2[12](ivec2(0, 1), ivec2(1, 3), ivec2(3, 2), ivec2(2, 0), ivec2(0, 4), ivec2(1, 5),
                                   ivec2(3, 7), ivec2(2, 6), ivec2(4, 5), ivec2(5, 7), ivec2(7, 6), ivec2(6, 4));

float Cross(vec2 u, vec2 v) {
    return u.x * v.y - u.y * v.x;
}

void main() {
    vec2 here = vec2(gl_PointCoord.s, 1.0 - gl_PointCoord.t);
    for (int j = 0; j < 12; ++j) {
        if ((outline & (1 << j)) == 0)
            continue;
        vec2 a = posCut[kEdges[j].x];
        vec2 ab = posCut[kEdges[j].y] - a;
        if (Cross(here - a, ab) * Cross(vec2(0.5) - a, ab) < 0.0)
            discard;
    }
    fragmentColor = vertexColor;
}
