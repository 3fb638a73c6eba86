    {
        // Panorama: the cube's corners as the flattened sphere shows them around the sprite's centre.
        vec4 e = Eye(point);
        float d = float(offAxisDistance);
        float lSq = e.x * e.x + e.z * e.z - d * d;
        if (lSq > 1e-10) {
            float l = sqrt(lSq);
            float rr = sqrt(lSq + e.y * e.y);
            float theta = acos(e.y / rr);
            float phi = atan(-d * e.z + l * e.x, -d * e.x - l * e.z);
            float stretch = max(sin(theta), 0.1);
            float size = width2 / rr / stretch;
            for (int k = 0; k < 8; ++k) {
                float dx = (k & 1) != 0 ? 1.0 : -1.0;
                float dy = (k & 2) != 0 ? 1.0 : -1.0;
                float dz = (k & 4) != 0 ? 1.0 : -1.0;
                float dPhi = (dx * cos(phi) + dz * sin(phi)) / rr / stretch;
                float dTheta = (dx * cos(theta) * sin(phi) - dy * sin(theta) - dz * cos(theta) * cos(phi)) / rr -
                               d * cos(theta) * (dx * cos(phi) + dz * sin(phi)) / (rr * rr) / stretch;
                posCut[k] = vec2(0.5 + width * dPhi / size, 0.5 + width * dTheta / size);
            }
        }
    }
