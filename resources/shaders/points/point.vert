// Packed points of one node of the point tree, drawn as sprites (kinds 0, 6, 9) or as cube silhouettes (7, 8).
// The library puts the version line in front, then the defines that select the kind:
//   COLOURING         the colouring rules: select boxes, clip planes, one colour, intensity, height, layers
//   CUSTOM_INTENSITY  the custom intensity table and the parity tag of its colours
//   BOX               cube silhouettes in place of round or square sprites
//   MODELVIEW_DOUBLE_PRECISION  a double modelview matrix, for points far from the origin

in uvec2 posColor; // x << 16 | y, then z << 16 | RGB565
uniform vec4 minCodStep; // xyz: the node's grid origin (cell centres) in cloud coordinates; w: the grid step
uniform float radius;     // model size of a point of this node
uniform float rough;      // rough level of the node: 0 finest, 1 and 2 coarser
uniform float densityWidth; // cell of the density grid; 0 or less: no snapping

#ifdef MODELVIEW_DOUBLE_PRECISION
uniform dmat4 matMV;
#else
uniform mat4 matMV;
#endif
uniform mat4 matPJ;
uniform float lengthPerPixelAtNearPlane;
uniform int persMode;
uniform float near;
uniform float pointSizeConstantFactor;
uniform float pointSizeProportionalityFactor;

#ifdef BOX
uniform float boxMinWidth;
uniform float boxMaxWidth;
uniform float drawScale;
out vec2 posCut[8];
flat out int outline;
#else
uniform float pointSizeMin;
uniform float pointSizeMax;
out float pointSize;
#endif
out vec4 vertexColor;

#ifdef COLOURING
in uint Layer;
in uint Intensity;
uniform samplerBuffer textureLayerVisible;
uniform samplerBuffer textureLayerHColorRGBE;
uniform samplerBuffer textureLayerLColorRGBE;
uniform samplerBuffer textureIntensityTable;
uniform int UseOriginalColor; // 1 own colour, 0 none, -1 the cloud has none: DefaultColor
uniform int UseLayer;
uniform int UseIntensity;
uniform int UseHeight;
uniform int UseClip;
uniform int IntencityGrayScale;
uniform int IntencityHue;
uniform ivec2 IntencityRange;
uniform int IntencityInvert;
uniform float IntencityInvertOffset;
uniform int HeightGrayScale;
uniform int HeightHue;
uniform vec2 HeightRange;
uniform int HeightRepeat;
uniform int HeightNoRepeat;
uniform int HeightInRange;
uniform vec3 HeightWorkPlaneOrigin;
uniform vec3 HeightWorkPlaneNormal;
uniform int HeightInvert;
uniform float HeightInvertOffset;
uniform int UseColorInSelectBox0;
uniform int UseColorInSelectBox1;
uniform int UseColorInSelectBox2;
uniform int UseColorOne;
uniform int UseColorInClipPlanes;
uniform vec3 SelectBox0Min;
uniform vec3 SelectBox0Max;
uniform mat4 SelectBox0MatrixInv; // cloud to box frame
uniform vec3 SelectBox1Min;
uniform vec3 SelectBox1Max;
uniform mat4 SelectBox1MatrixInv;
uniform vec3 SelectBox2Min;
uniform vec3 SelectBox2Max;
uniform mat4 SelectBox2MatrixInv;
uniform vec4 ClipPlanesPlaneCoefficient[6]; // world coordinates
uniform int ClipPlanesPlaneEnabled[6];
uniform vec4 ColorInSelectBox0;
uniform vec4 ColorInSelectBox1;
uniform vec4 ColorInSelectBox2;
uniform vec4 ColorOneH;
uniform vec4 ColorOneL;
uniform vec4 ColorInClipPlanes;
uniform vec4 DefaultColor;
uniform mat4 InstancePathMatrix; // cloud to world
uniform vec4 clip[6];            // the section planes in eye coordinates
uniform int UseRestrictArea;
uniform sampler2D textureRestrictArea;
uniform vec2 RestrictAreaBasePoint;
uniform float RestrictAreaImageScale;
out float gl_ClipDistance[6];
#endif

#ifdef CUSTOM_INTENSITY
uniform samplerBuffer textureIntensityCustomTable;
uniform int textureIntensityCustomWidth;
uniform ivec2 IntensityCustomMin;
uniform ivec2 IntensityCustomMax;
uniform float IntensityCustomPointSize;
uniform int UseIntensityCustom;
#endif

const vec4 kDiscarded = vec4(-2.0, -2.0, -2.0, 1.0); // outside the clip volume

vec3 UnsnappedPoint() {
    vec3 grid = vec3(float(posColor.x >> 16u), float(posColor.x & 0xFFFFu), float(posColor.y >> 16u));
    return grid * minCodStep.w + minCodStep.xyz;
}

vec3 DecodedColor() {
    uint rgb = posColor.y & 0xFFFFu;
    float r5 = float((rgb >> 11u) & 31u);
    float g6 = float((rgb >> 5u) & 63u);
    float b5 = float(rgb & 31u);
    return vec3(((0.5 + 2.0 * r5) * 4.0 + 2.0) / 256.0, (g6 * 4.0 + 2.0) / 256.0, ((0.5 + 2.0 * b5) * 4.0 + 2.0) / 256.0);
}

vec3 Snapped(vec3 point, float cell) {
#ifdef MODELVIEW_DOUBLE_PRECISION
    return vec3((0.5 + floor(dvec3(point) / double(cell))) * double(cell));
#else
    return (0.5 + floor(point / cell)) * cell;
#endif
}

vec4 Eye(vec3 point) {
#ifdef MODELVIEW_DOUBLE_PRECISION
    return vec4(matMV * dvec4(point, 1.0));
#else
    return matMV * vec4(point, 1.0);
#endif
}

// Coarser levels lie a little further back, so that finer points drawn later win.
float RoughDepth(float z) {
    if (z > -1.0) {
        if (rough > 0.5)
            z = 1.0 - 0.1 * (1.0 - z);
        if (rough > 1.5)
            z = 1.0 - 0.1 * (1.0 - z);
    }
    return z;
}

#ifdef COLOURING
vec3 Ramp(float v, int grey, int hue) {
    if (hue == 1) {
        float u = 5.0 * v;
        if (u < 1.0)
            return vec3(0.0, 1.0, u);
        if (u < 2.0)
            return vec3(0.0, 2.0 - u, 1.0);
        if (u < 3.0)
            return vec3(u - 2.0, 0.0, 1.0);
        if (u < 4.0)
            return vec3(1.0, 0.0, 4.0 - u);
        return vec3(1.0, u - 4.0, 0.0);
    }
    if (grey == 1)
        return vec3(v);
    return vec3(0.0);
}

bool InSelectBox(int use, mat4 toBox, vec3 low, vec3 high, vec3 point) {
    if (use != 1)
        return false;
    vec3 q = (toBox * vec4(point, 1.0)).xyz;
    return all(greaterThan(q, low)) && all(lessThan(q, high));
}

bool InClipPlanes(vec3 point) {
    vec4 world = InstancePathMatrix * vec4(point, 1.0);
    for (int i = 0; i < 6; ++i) {
        if (ClipPlanesPlaneEnabled[i] != 0 && dot(ClipPlanesPlaneCoefficient[i], world) < -1.0E-8)
            return false;
    }
    return true;
}

// Returns alpha -1 for a hidden point.
vec4 PointColor(vec3 point, vec4 eye) {
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = UseClip == 1 ? dot(clip[i], eye) : 1.0;
    if (UseLayer == 1 && texelFetch(textureLayerVisible, int(Layer)).r < 0.001)
        return vec4(0.0, 0.0, 0.0, -1.0);
    if (UseRestrictArea == 1) {
        vec4 world = InstancePathMatrix * vec4(point, 1.0);
        vec2 uv = (world.xy - RestrictAreaBasePoint) * RestrictAreaImageScale;
        if (texture(textureRestrictArea, uv).r < 0.5)
            return vec4(0.0, 0.0, 0.0, -1.0);
    }

    if (InSelectBox(UseColorInSelectBox0, SelectBox0MatrixInv, SelectBox0Min, SelectBox0Max, point))
        return ColorInSelectBox0;
    if (InSelectBox(UseColorInSelectBox1, SelectBox1MatrixInv, SelectBox1Min, SelectBox1Max, point))
        return ColorInSelectBox1;
    if (InSelectBox(UseColorInSelectBox2, SelectBox2MatrixInv, SelectBox2Min, SelectBox2Max, point))
        return ColorInSelectBox2;
    if (UseColorInClipPlanes == 1 && InClipPlanes(point))
        return ColorInClipPlanes;
    if (UseColorOne == 1 && ColorOneL == ColorOneH)
        return ColorOneL;

    vec3 decoded = DecodedColor();
    vec3 sum = vec3(0.0);
    int count = UseIntensity + UseHeight;
    if (UseOriginalColor == 1) {
        sum += decoded;
        count += 1;
    } else if (UseOriginalColor == -1 && UseIntensity == 0 && UseHeight == 0) {
        sum += DefaultColor.rgb;
        count += 1;
    }
    if (UseIntensity == 1) {
        float range = float(IntencityRange.y - IntencityRange.x);
        float v = range > 0.0 ? clamp((float(Intensity) - float(IntencityRange.x)) / range, 0.0, 1.0) : 0.0;
        vec3 c = Ramp(v * float(IntencityInvert) + IntencityInvertOffset, IntencityGrayScale, IntencityHue);
        sum += vec3(texelFetch(textureIntensityTable, int(c.r * 255.0)).r,
                    texelFetch(textureIntensityTable, int(c.g * 255.0)).r,
                    texelFetch(textureIntensityTable, int(c.b * 255.0)).r);
    }
    if (UseHeight == 1) {
        float h = dot(point - HeightWorkPlaneOrigin, HeightWorkPlaneNormal);
        float low = HeightRange.x;
        float high = HeightRange.y;
        if ((h < low || h > high) && HeightInRange == 1) {
            count -= 1;
        } else {
            float span = high - low;
            float v = span > 0.0 ? mod(h - low, span) : 0.0;
            if (HeightNoRepeat == 1 && h < low)
                v = 0.0;
            if (HeightNoRepeat == 1 && h > high)
                v = span;
            v = (span > 0.0 ? v / span : 0.0) * float(HeightInvert) + HeightInvertOffset;
            sum += Ramp(v, HeightGrayScale, HeightHue);
        }
    }
    vec4 color = count == 0 ? vec4(1.0) : vec4(sum / float(count), 1.0);

    if (UseColorOne == 1) {
        float light = (color.r + color.g + color.b) / 3.0;
        color = mix(ColorOneL, ColorOneH, light);
    } else if (UseLayer == 1) {
        vec4 layerH = texelFetch(textureLayerHColorRGBE, int(Layer));
        vec4 layerL = texelFetch(textureLayerLColorRGBE, int(Layer));
#if defined(BOX) || defined(CUSTOM_INTENSITY)
        bool keep = layerH.a < 0.001 && layerL.a < 0.001;
        if (layerH.a < 0.001)
            layerH = layerL;
#else
        bool keep = layerH.a < 0.001;
#endif
        if (!keep) {
            if (layerL.a < 0.001)
                layerL = layerH;
            float light = (decoded.r + decoded.g + decoded.b) / 3.0;
            color.rgb = mix(layerL.rgb, layerH.rgb, light);
        }
    }

#ifdef CUSTOM_INTENSITY
    if (UseIntensityCustom == 1) {
        int i = int(clamp(float(Intensity) / 65535.0, 0.0, 1.0) * float(textureIntensityCustomWidth - 1));
        if (i <= IntensityCustomMax.x || i >= IntensityCustomMax.y)
            color = vec4(0.5, 0.5, 0.5, 0.0);
        else if (IntensityCustomMin.x < i && i < IntensityCustomMin.y)
            color = vec4(0.5, 0.5, 0.5, 1.0);
        else
            color = vec4(texelFetch(textureIntensityCustomTable, i).rgb, 1.0);
    }
    // The parity of the red byte tells whether the custom table coloured the point.
    int n = int(color.r * 255.0);
    if (UseIntensityCustom == 1 && n % 2 == 0)
        color.r = float(n + 1) / 255.0;
    else if (UseIntensityCustom != 1 && n % 2 == 1)
        color.r = float(n - 1) / 255.0;
#endif
    return color;
}
#endif

void main() {
    vec3 unsnapped = UnsnappedPoint();
#ifdef BOX
    float boxWidth = max(radius * 2.0 / sqrt(3.0), densityWidth);
    vec3 point = pointSizeProportionalityFactor > 0.0 ? Snapped(unsnapped, boxWidth) : unsnapped;
#else
    vec3 point = pointSizeProportionalityFactor > 0.0 && densityWidth > 0.0 ? Snapped(unsnapped, densityWidth)
                                                                             : unsnapped;
#endif
    vec4 eye = Eye(point);
    vec4 projected = matPJ * eye;
    if (projected.w <= 0.0) { // behind the eye
        gl_Position = kDiscarded;
        vertexColor = vec4(0.0);
        return;
    }
    vec4 unsnappedProjected = matPJ * Eye(unsnapped);
    vec4 position = projected / projected.w;
    position.z = RoughDepth(unsnappedProjected.z / unsnappedProjected.w);

#ifdef COLOURING
    vertexColor = PointColor(point, eye);
    if (vertexColor.a < 0.0) {
        gl_Position = kDiscarded;
        return;
    }
#else
    vertexColor = vec4(DecodedColor(), 1.0);
#endif

#ifdef BOX
    float lengthPerPixel = lengthPerPixelAtNearPlane;
    if (persMode == 1)
        lengthPerPixel *= max(0.5, -(eye.z / eye.w) / near);
    float width = min(lengthPerPixel * pointSizeConstantFactor + boxWidth * pointSizeProportionalityFactor,
                      lengthPerPixel * boxMaxWidth) * 0.5;
    float width2 = max(width * 2.0 * sqrt(3.0), boxMinWidth * lengthPerPixel);
    vec4 side = matPJ * (eye + vec4(width2 * drawScale, 0.0, 0.0, 0.0));
    float r = side.x / side.w - position.x;
    for (int k = 0; k < 8; ++k) {
        vec3 offset = vec3((k & 1) != 0 ? 1.0 : -1.0, (k & 2) != 0 ? 1.0 : -1.0, (k & 4) != 0 ? 1.0 : -1.0);
        vec4 corner = matPJ * Eye(point + offset * width);
        posCut[k] = (corner.xy / corner.w - position.xy) / r + vec2(0.5);
    }
    /*Insert evaluation of posCut for panorama*/
    outline = 0;
    if (width2 > boxMinWidth * lengthPerPixel) {
        // Edge (a, b) with the corners (c, d) that tell whether it lies on the silhouette.
        const ivec4 edges[12] = ivec4[12](ivec4(0, 1, 2, 4), ivec4(1, 3, 0, 5), ivec4(3, 2, 1, 7), ivec4(2, 0, 3, 6),
                                          ivec4(0, 4, 1, 2), ivec4(1, 5, 3, 0), ivec4(3, 7, 2, 1), ivec4(2, 6, 0, 3),
                                          ivec4(4, 5, 6, 0), ivec4(5, 7, 4, 1), ivec4(7, 6, 5, 3), ivec4(6, 4, 7, 2));
        for (int j = 0; j < 12; ++j) {
            vec2 a = posCut[edges[j].x];
            vec2 ab = posCut[edges[j].y] - a;
            vec2 ac = posCut[edges[j].z] - a;
            vec2 ad = posCut[edges[j].w] - a;
            if ((ac.x * ab.y - ac.y * ab.x) * (ad.x * ab.y - ad.y * ab.x) >= 0.0)
                outline |= 1 << j;
        }
    }
    gl_Position = position;
    gl_PointSize = width2 / lengthPerPixel;
#else
    float radiusStep = densityWidth > 0.0 ? densityWidth * 0.5 * sqrt(3.0) : 1.0;
    float sizeAtNear = ceil(radius / radiusStep) * radiusStep / lengthPerPixelAtNearPlane;
    float size;
    if (persMode == 1) {
        float howFar = max(0.5, -(eye.z / eye.w) / near);
        /*Insert evaluation of dHowFarRelativeToNearPlane for panorama*/
        size = step(1.0, sizeAtNear) * (pointSizeConstantFactor + pointSizeProportionalityFactor * sizeAtNear / howFar);
    } else {
        size = pointSizeConstantFactor + pointSizeProportionalityFactor * sizeAtNear;
    }
    size = clamp(size, pointSizeMin, pointSizeMax);
#ifdef CUSTOM_INTENSITY
    if (UseIntensityCustom == 1)
        size = IntensityCustomPointSize;
#endif
    gl_Position = position;
    gl_PointSize = size;
    pointSize = size;
#endif
    /*Insert evaluation of gl_Position for panorama*/
#ifndef BOX
    /*Insert evaluation of pointSize for panorama*/
#endif
}
