// A test program, never chosen by the drawing: points in grey by their linear depth.

in uvec2 posColor;
uniform vec4 minCodStep;
uniform float radius;
uniform float rough;
uniform mat4 matMV;
uniform mat4 matPJ;
uniform float lengthPerPixelAtNearPlane;
uniform int persMode;
uniform float near;
uniform float far;
uniform float pointSizeMin;
uniform float pointSizeMax;
uniform float pointSizeConstantFactor;
uniform float pointSizeProportionalityFactor;
out vec4 vertexColor;
out vec2 pos2;

void main() {
    vec3 grid = vec3(float(posColor.x >> 16u), float(posColor.x & 0xFFFFu), float(posColor.y >> 16u));
    vec4 eye = matMV * vec4(grid * minCodStep.w + minCodStep.xyz, 1.0);
    vec4 position = matPJ * eye;
    position /= position.w;
    if (rough > 0.5 && position.z > -1.0)
        position.z = 1.0 - 0.1 * (1.0 - position.z);
    float modelViewZ = eye.z / eye.w;
    float sizeAtNear = radius / lengthPerPixelAtNearPlane;
    float size = pointSizeConstantFactor + pointSizeProportionalityFactor * sizeAtNear;
    if (persMode == 1)
        size = step(1.0, sizeAtNear) *
               (pointSizeConstantFactor + pointSizeProportionalityFactor * sizeAtNear / max(0.5, -modelViewZ / near));
    gl_PointSize = clamp(size, pointSizeMin, pointSizeMax);
    float grey = min(1.0, 2.0 * (near - modelViewZ) / (far - near));
    vertexColor = vec4(grey, grey, grey, 1.0);
    gl_Position = position;
    pos2 = position.xy;
}
