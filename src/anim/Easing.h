#pragma once

// Interpolation and easing curves shared by the animations, on real numbers.
class Easing {
  public:
    static double lerp(double a, double b, double t) { return a + (b - a) * t; }
    static double clamp(double v, double a = 0.0, double b = 1.0);
    static double ease_in_out_cubic(double t);
    static double ease_out_cubic(double t);
};

// The helpers as free functions, as the animations call them.
namespace ui {
inline double lerp(double a, double b, double t) {
    return Easing::lerp(a, b, t);
}
inline double clamp(double v, double a = 0.0, double b = 1.0) {
    return Easing::clamp(v, a, b);
}
inline double ease_in_out_cubic(double t) {
    return Easing::ease_in_out_cubic(t);
}
inline double ease_out_cubic(double t) {
    return Easing::ease_out_cubic(t);
}
}  // namespace ui
