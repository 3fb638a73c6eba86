#version 130
// Round or square point sprites (kinds 0, 6 and 9). Kind 9 also drops the points that its custom table hides, which
// its vertex program marks with alpha 0.

in vec4 vertexColor;
in float pointSize;
uniform float pointDiscardMinRadius; // of the sprite; 2.0 keeps it square
out vec4 fragmentColor;

void main() {
#ifdef CUSTOM_INTENSITY
    if (vertexColor.a == 0.0)
        discard;
#endif
    if (pointSize * pointDiscardMinRadius * 1.414 > 1.0) {
        vec2 fromCentre = gl_PointCoord - vec2(0.5);
        if (dot(fromCentre, fromCentre) > pointDiscardMinRadius * pointDiscardMinRadius)
            discard;
    }
    fragmentColor = vertexColor;
}
