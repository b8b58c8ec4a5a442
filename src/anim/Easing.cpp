/*
 * Turns a progress value, first clamped to 0..1, into cubic motion curves.
 */
#include "anim/Easing.h"

#include <algorithm>
#include <cmath>

double Easing::clamp(double v, double a, double b) {
    return std::max(a, std::min(b, v));
}

double Easing::ease_in_out_cubic(double t) {
    t = clamp(t);
    // The two halves meet at 0.5: an input of 0.25 gives 0.0625 and 0.75 gives 0.9375.
    if (t < 0.5) return 4 * t * t * t;
    return 1 - std::pow(-2 * t + 2, 3) / 2;
}

double Easing::ease_out_cubic(double t) {
    t = clamp(t);
    return 1 - std::pow(1 - t, 3);
}
