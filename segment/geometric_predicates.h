// Exact orientation and in-circle tests on double-precision coordinates, after
// Shewchuk's adaptive-precision predicates: the plain floating-point formula is
// trusted when it clears its forward error bound (nearly always), otherwise the
// determinant is evaluated again in exact expansion arithmetic. The sign is always
// the sign of the exact determinant, so a triangulation built on these tests is the
// same on every machine for the same points. Coordinates must be finite and below
// about 1e60 in magnitude (single-precision inputs always are).
#pragma once

#include <cmath>

constexpr double kPredicateEpsilon = 0x1p-53; // half an ulp of 1: the unit round-off
constexpr double kOrientErrorBound = (3.0 + 16.0 * kPredicateEpsilon) * kPredicateEpsilon;
constexpr double kInCircleErrorBound = (10.0 + 96.0 * kPredicateEpsilon) * kPredicateEpsilon;

// The slow stages, for when the plain formula cannot decide (geometric_predicates.cpp).
double orient2dAdaptive(double ax, double ay, double bx, double by, double cx, double cy, double detSum);
double inCircleAdaptive(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy,
    double permanent);

// (ax - cx)(by - cy) - (ay - cy)(bx - cx): positive when c lies to the left of the
// way from a to b (a, b, c counter-clockwise), negative to the right, 0 exactly when
// the three points are collinear. The magnitude is an approximation.
inline double orient2dExact(double ax, double ay, double bx, double by, double cx, double cy)
{
    const double detLeft = (ax - cx) * (by - cy);
    const double detRight = (ay - cy) * (bx - cx);
    const double det = detLeft - detRight;
    double detSum = 0.0;
    if (detLeft > 0.0) {
        if (detRight <= 0.0)
            return det;
        detSum = detLeft + detRight;
    } else if (detLeft < 0.0) {
        if (detRight >= 0.0)
            return det;
        detSum = -detLeft - detRight;
    } else {
        return det; // one product is exactly 0: det is the other, rounded once
    }
    const double errorBound = kOrientErrorBound * detSum;
    if (det >= errorBound || -det >= errorBound)
        return det;
    return orient2dAdaptive(ax, ay, bx, by, cx, cy, detSum);
}

// The in-circle determinant of d against the circle through a, b, c: positive when
// d lies inside the circle of the counter-clockwise triangle a, b, c, negative
// outside, 0 exactly when the four points lie on one circle (or a, b, c are
// collinear and d on their line). The magnitude is an approximation.
inline double inCircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    const double adx = ax - dx;
    const double bdx = bx - dx;
    const double cdx = cx - dx;
    const double ady = ay - dy;
    const double bdy = by - dy;
    const double cdy = cy - dy;

    const double bdxcdy = bdx * cdy;
    const double cdxbdy = cdx * bdy;
    const double aLift = adx * adx + ady * ady;
    const double cdxady = cdx * ady;
    const double adxcdy = adx * cdy;
    const double bLift = bdx * bdx + bdy * bdy;
    const double adxbdy = adx * bdy;
    const double bdxady = bdx * ady;
    const double cLift = cdx * cdx + cdy * cdy;

    const double det = aLift * (bdxcdy - cdxbdy) + bLift * (cdxady - adxcdy) + cLift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * aLift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * bLift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * cLift;
    const double errorBound = kInCircleErrorBound * permanent;
    if (det > errorBound || -det > errorBound)
        return det;
    return inCircleAdaptive(ax, ay, bx, by, cx, cy, dx, dy, permanent);
}
