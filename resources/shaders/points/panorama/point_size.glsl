    pointSize = gl_PointSize;
