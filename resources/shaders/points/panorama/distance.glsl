        howFar = max(0.5, length(eye.xyz) / eye.w / near);
