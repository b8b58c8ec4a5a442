#pragma once

// A position in real-valued window pixels, used along animation paths; turned into whole pixels
// by truncation toward zero.
struct PointF {
    double x = 0.0;
    double y = 0.0;
};
