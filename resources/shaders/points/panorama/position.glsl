    // Panorama: the sphere around the viewer, seen from a circle of radius offAxisDistance, laid out flat.
    if (all(lessThanEqual(abs(gl_Position.xyz), vec3(gl_Position.w)))) {
        vec4 e = Eye(point);
        float d = float(offAxisDistance);
        float lSq = e.x * e.x + e.z * e.z - d * d;
        if (lSq <= 1e-10) {
            gl_Position = kDiscarded;
        } else {
            float l = sqrt(lSq);
            float rr = sqrt(lSq + e.y * e.y);
            float phi = atan(-d * e.z + l * e.x, -d * e.x - l * e.z);
            float theta = acos(e.y / rr);
            gl_Position = vec4(phi / float(M_PI), 2.0 * theta / float(M_PI) - 1.0, rr / float(maxDistance), 1.0);
            gl_PointSize /= max(sin(theta), 0.1);
        }
    }
