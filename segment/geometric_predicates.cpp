// Adaptive exact predicates. The expansion arithmetic below (sums and products
// that return their rounding error as a second term, and sums of such
// nonoverlapping expansions) is exact only when every operation is rounded on its
// own to double precision: no fused multiply-add may merge a product into a sum,
// and no wider evaluation format may be used.
#include "segment/geometric_predicates.h"

#include <cfloat>
#include <cmath>

#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__) && !defined(__STRICT_ANSI__)
// GNU dialects let GCC contract a * b + c; the ISO dialect the build uses does not.
#pragma GCC optimize("fp-contract=off")
#endif

static_assert(FLT_EVAL_METHOD == 0, "exact predicates need plain double evaluation");

namespace {

constexpr double kEpsilon = kPredicateEpsilon;
constexpr double kSplitter = 0x1p27 + 1.0;    // splits a double into two 26-bit halves
constexpr double kResultErrBound = (3.0 + 8.0 * kEpsilon) * kEpsilon;
constexpr double kCcwErrBoundB = (2.0 + 12.0 * kEpsilon) * kEpsilon;
constexpr double kCcwErrBoundC = (9.0 + 64.0 * kEpsilon) * kEpsilon * kEpsilon;
constexpr double kIccErrBoundB = (4.0 + 48.0 * kEpsilon) * kEpsilon;

// x + y = a + b exactly, x the rounded sum; needs |a| >= |b| (or a = 0).
inline void fastTwoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bVirtual = x - a;
    y = b - bVirtual;
}

// x + y = a + b exactly, x the rounded sum.
inline void twoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bVirtual = x - a;
    const double aVirtual = x - bVirtual;
    const double bRound = b - bVirtual;
    const double aRound = a - aVirtual;
    y = aRound + bRound;
}

// The rounding error of x = a - b.
inline double twoDiffTail(double a, double b, double x)
{
    const double bVirtual = a - x;
    const double aVirtual = x + bVirtual;
    const double bRound = bVirtual - b;
    const double aRound = a - aVirtual;
    return aRound + bRound;
}

inline void twoDiff(double a, double b, double& x, double& y)
{
    x = a - b;
    y = twoDiffTail(a, b, x);
}

// a = hi + lo with both halves of at most 26 significant bits.
inline void split(double a, double& hi, double& lo)
{
    const double c = kSplitter * a;
    const double big = c - a;
    hi = c - big;
    lo = a - hi;
}

// x + y = a * b exactly, with b already split.
inline void twoProductPresplit(double a, double b, double bHi, double bLo, double& x, double& y)
{
    x = a * b;
    double aHi = 0.0;
    double aLo = 0.0;
    split(a, aHi, aLo);
    const double err1 = x - aHi * bHi;
    const double err2 = err1 - aLo * bHi;
    const double err3 = err2 - aHi * bLo;
    y = aLo * bLo - err3;
}

// x + y = a * b exactly, x the rounded product.
inline void twoProduct(double a, double b, double& x, double& y)
{
    double bHi = 0.0;
    double bLo = 0.0;
    split(b, bHi, bLo);
    twoProductPresplit(a, b, bHi, bLo, x, y);
}

// x2 + x1 + x0 = (a1 + a0) - b.
inline void twoOneDiff(double a1, double a0, double b, double& x2, double& x1, double& x0)
{
    double i = 0.0;
    twoDiff(a0, b, i, x0);
    twoSum(a1, i, x2, x1);
}

// x[3] + x[2] + x[1] + x[0] = (a1 + a0) - (b1 + b0), x[3] the largest.
inline void twoTwoDiff(double a1, double a0, double b1, double b0, double x[4])
{
    double j = 0.0;
    double r = 0.0;
    twoOneDiff(a1, a0, b0, j, r, x[0]);
    twoOneDiff(j, r, b1, x[3], x[2], x[1]);
}

// x[0..3] = a * b - c * d exactly.
inline void twoProductDiff(double a, double b, double c, double d, double x[4])
{
    double s1 = 0.0;
    double s0 = 0.0;
    double t1 = 0.0;
    double t0 = 0.0;
    twoProduct(a, b, s1, s0);
    twoProduct(c, d, t1, t0);
    twoTwoDiff(s1, s0, t1, t0, x);
}

// h = e + f for nonoverlapping expansions (components in increasing magnitude),
// zero components dropped; h has room for eLength + fLength components and may
// not alias e or f. Returns the length of h (at least 1).
int expansionSum(int eLength, const double* e, int fLength, const double* f, double* h)
{
    int ei = 0;
    int fi = 0;
    double eNow = e[0];
    double fNow = f[0];
    const auto nextE = [&]() { eNow = ++ei < eLength ? e[ei] : 0.0; };
    const auto nextF = [&]() { fNow = ++fi < fLength ? f[fi] : 0.0; };
    double q = 0.0;
    if ((fNow > eNow) == (fNow > -eNow)) {
        q = eNow;
        nextE();
    } else {
        q = fNow;
        nextF();
    }
    int hi = 0;
    double qNew = 0.0;
    double hh = 0.0;
    if (ei < eLength && fi < fLength) {
        if ((fNow > eNow) == (fNow > -eNow)) {
            fastTwoSum(eNow, q, qNew, hh);
            nextE();
        } else {
            fastTwoSum(fNow, q, qNew, hh);
            nextF();
        }
        q = qNew;
        if (hh != 0.0)
            h[hi++] = hh;
        while (ei < eLength && fi < fLength) {
            if ((fNow > eNow) == (fNow > -eNow)) {
                twoSum(q, eNow, qNew, hh);
                nextE();
            } else {
                twoSum(q, fNow, qNew, hh);
                nextF();
            }
            q = qNew;
            if (hh != 0.0)
                h[hi++] = hh;
        }
    }
    while (ei < eLength) {
        twoSum(q, eNow, qNew, hh);
        nextE();
        q = qNew;
        if (hh != 0.0)
            h[hi++] = hh;
    }
    while (fi < fLength) {
        twoSum(q, fNow, qNew, hh);
        nextF();
        q = qNew;
        if (hh != 0.0)
            h[hi++] = hh;
    }
    if (q != 0.0 || hi == 0)
        h[hi++] = q;
    return hi;
}

// h = e * b, zero components dropped; h has room for 2 eLength components and may
// not alias e. Returns the length of h (at least 1).
int scaleExpansion(int eLength, const double* e, double b, double* h)
{
    double bHi = 0.0;
    double bLo = 0.0;
    split(b, bHi, bLo);
    double q = 0.0;
    double hh = 0.0;
    twoProductPresplit(e[0], b, bHi, bLo, q, hh);
    int hi = 0;
    if (hh != 0.0)
        h[hi++] = hh;
    for (int ei = 1; ei < eLength; ++ei) {
        double product1 = 0.0;
        double product0 = 0.0;
        double sum = 0.0;
        twoProductPresplit(e[ei], b, bHi, bLo, product1, product0);
        twoSum(q, product0, sum, hh);
        if (hh != 0.0)
            h[hi++] = hh;
        fastTwoSum(product1, sum, q, hh);
        if (hh != 0.0)
            h[hi++] = hh;
    }
    if (q != 0.0 || hi == 0)
        h[hi++] = q;
    return hi;
}

// The sum of the components: an approximation with the sign of the expansion.
double estimate(int length, const double* e)
{
    double q = e[0];
    for (int i = 1; i < length; ++i)
        q += e[i];
    return q;
}

double orient2dAdapt(double ax, double ay, double bx, double by, double cx, double cy, double detSum)
{
    const double acx = ax - cx;
    const double bcx = bx - cx;
    const double acy = ay - cy;
    const double bcy = by - cy;

    double b[4];
    twoProductDiff(acx, bcy, acy, bcx, b);
    double det = estimate(4, b);
    double errBound = kCcwErrBoundB * detSum;
    if (det >= errBound || -det >= errBound)
        return det;

    const double acxTail = twoDiffTail(ax, cx, acx);
    const double bcxTail = twoDiffTail(bx, cx, bcx);
    const double acyTail = twoDiffTail(ay, cy, acy);
    const double bcyTail = twoDiffTail(by, cy, bcy);
    if (acxTail == 0.0 && acyTail == 0.0 && bcxTail == 0.0 && bcyTail == 0.0)
        return det; // the differences were exact, so b is the exact determinant

    errBound = kCcwErrBoundC * detSum + kResultErrBound * std::fabs(det);
    det += (acx * bcyTail + bcy * acxTail) - (acy * bcxTail + bcx * acyTail);
    if (det >= errBound || -det >= errBound)
        return det;

    double u[4];
    double c1[8];
    double c2[12];
    double d[16];
    twoProductDiff(acxTail, bcy, acyTail, bcx, u);
    const int c1Length = expansionSum(4, b, 4, u, c1);
    twoProductDiff(acx, bcyTail, acy, bcxTail, u);
    const int c2Length = expansionSum(c1Length, c1, 4, u, c2);
    twoProductDiff(acxTail, bcyTail, acyTail, bcxTail, u);
    const int dLength = expansionSum(c2Length, c2, 4, u, d);
    return d[dLength - 1];
}

// The exact in-circle determinant from the raw coordinates: the lifted squares of
// each point times the orientation of the other three.
double inCircleExactSlow(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    double ab[4];
    double bc[4];
    double cd[4];
    double da[4];
    double ac[4];
    double bd[4];
    twoProductDiff(ax, by, bx, ay, ab);
    twoProductDiff(bx, cy, cx, by, bc);
    twoProductDiff(cx, dy, dx, cy, cd);
    twoProductDiff(dx, ay, ax, dy, da);
    twoProductDiff(ax, cy, cx, ay, ac);
    twoProductDiff(bx, dy, dx, by, bd);

    double temp8[8];
    double cda[12];
    double abd[12];
    double abc[12];
    double bcd[12];
    int length = expansionSum(4, cd, 4, da, temp8);
    const int cdaLength = expansionSum(length, temp8, 4, ac, cda);
    length = expansionSum(4, da, 4, ab, temp8);
    const int abdLength = expansionSum(length, temp8, 4, bd, abd);
    for (int i = 0; i < 4; ++i) {
        bd[i] = -bd[i];
        ac[i] = -ac[i];
    }
    length = expansionSum(4, ab, 4, bc, temp8);
    const int abcLength = expansionSum(length, temp8, 4, ac, abc);
    length = expansionSum(4, bc, 4, cd, temp8);
    const int bcdLength = expansionSum(length, temp8, 4, bd, bcd);

    // One lifted term: sign x (px^2 + py^2) x orientation.
    double det24x[24];
    double det24y[24];
    double det48x[48];
    double det48y[48];
    const auto lifted = [&](int orientLength, const double* orientation, double px, double py, double sign,
                            double* out) {
        int xLength = scaleExpansion(orientLength, orientation, px, det24x);
        xLength = scaleExpansion(xLength, det24x, sign * px, det48x);
        int yLength = scaleExpansion(orientLength, orientation, py, det24y);
        yLength = scaleExpansion(yLength, det24y, sign * py, det48y);
        return expansionSum(xLength, det48x, yLength, det48y, out);
    };
    double aDet[96];
    double bDet[96];
    double cDet[96];
    double dDet[96];
    const int aLength = lifted(bcdLength, bcd, ax, ay, 1.0, aDet);
    const int bLength = lifted(cdaLength, cda, bx, by, -1.0, bDet);
    const int cLength = lifted(abdLength, abd, cx, cy, 1.0, cDet);
    const int dLength = lifted(abcLength, abc, dx, dy, -1.0, dDet);

    double abDet[192];
    double cdDet[192];
    double deter[384];
    const int abLength = expansionSum(aLength, aDet, bLength, bDet, abDet);
    const int cdLength = expansionSum(cLength, cDet, dLength, dDet, cdDet);
    const int deterLength = expansionSum(abLength, abDet, cdLength, cdDet, deter);
    return deter[deterLength - 1];
}

double inCircleAdapt(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy,
    double permanent)
{
    const double adx = ax - dx;
    const double bdx = bx - dx;
    const double cdx = cx - dx;
    const double ady = ay - dy;
    const double bdy = by - dy;
    const double cdy = cy - dy;

    // The determinant of the rounded differences, exactly.
    double bc[4];
    double ca[4];
    double ab[4];
    twoProductDiff(bdx, cdy, cdx, bdy, bc);
    twoProductDiff(cdx, ady, adx, cdy, ca);
    twoProductDiff(adx, bdy, bdx, ady, ab);
    double t8a[8];
    double t8b[8];
    double t16a[16];
    double t16b[16];
    const auto lifted = [&](const double* orientation, double px, double py, double* out) {
        int xLength = scaleExpansion(4, orientation, px, t8a);
        xLength = scaleExpansion(xLength, t8a, px, t16a);
        int yLength = scaleExpansion(4, orientation, py, t8b);
        yLength = scaleExpansion(yLength, t8b, py, t16b);
        return expansionSum(xLength, t16a, yLength, t16b, out);
    };
    double aDet[32];
    double bDet[32];
    double cDet[32];
    const int aLength = lifted(bc, adx, ady, aDet);
    const int bLength = lifted(ca, bdx, bdy, bDet);
    const int cLength = lifted(ab, cdx, cdy, cDet);
    double abDet[64];
    double fin[96];
    const int abLength = expansionSum(aLength, aDet, bLength, bDet, abDet);
    const int finLength = expansionSum(abLength, abDet, cLength, cDet, fin);
    const double det = estimate(finLength, fin);
    const double errBound = kIccErrBoundB * permanent;
    if (det >= errBound || -det >= errBound)
        return det;

    if (twoDiffTail(ax, dx, adx) == 0.0 && twoDiffTail(bx, dx, bdx) == 0.0 && twoDiffTail(cx, dx, cdx) == 0.0 &&
        twoDiffTail(ay, dy, ady) == 0.0 && twoDiffTail(by, dy, bdy) == 0.0 && twoDiffTail(cy, dy, cdy) == 0.0)
        return fin[finLength - 1]; // the differences were exact: fin is the determinant

    return inCircleExactSlow(ax, ay, bx, by, cx, cy, dx, dy);
}

} // namespace

double orient2dAdaptive(double ax, double ay, double bx, double by, double cx, double cy, double detSum)
{
    return orient2dAdapt(ax, ay, bx, by, cx, cy, detSum);
}

double inCircleAdaptive(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy,
    double permanent)
{
    return inCircleAdapt(ax, ay, bx, by, cx, cy, dx, dy, permanent);
}
