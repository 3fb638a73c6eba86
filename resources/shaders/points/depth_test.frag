#version 130
// A hole around the mouse, fading out towards its rim.

in vec4 vertexColor;
in vec2 pos2;
uniform float mouseX;
uniform float mouseY;
out vec4 fragmentColor;

void main() {
    vec2 fromMouse = pos2 - vec2(mouseX, mouseY);
    float squared = dot(fromMouse, fromMouse);
    if (squared < 0.001)
        discard;
    fragmentColor = vertexColor;
    if (squared < 0.25)
        fragmentColor.a *= 4.0 * squared;
}
