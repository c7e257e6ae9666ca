// 2D simplex noise: the common reference formulation (three corners per skewed
// triangle, radial falloff 0.5 - r^2 to the fourth power, scale 70) with twelve
// gradient directions of which only x and y are used.
#include "core/noise.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const std::array<uint8_t, 256> kSimplexSourcePermutation = {151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53,
    194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26,
    197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68,
    175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41,
    55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196,
    135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118,
    126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2,
    44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178,
    185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249,
    14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236,
    205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180};

namespace {

constexpr int kNoiseTableSize = 512; // entries: the permutation twice, so index sums need no wrap
constexpr int kGradientCount = 12;

uint8_t g_perm[kNoiseTableSize];
uint8_t g_permMod12[kNoiseTableSize];

template <typename Real>
struct Gradient {
    Real x, y, z;
};

constexpr Gradient<float> kGradientsFloat[kGradientCount] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
    {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};
constexpr Gradient<double> kGradientsDouble[kGradientCount] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
    {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};

template <typename Real>
Real cornerContribution(const Gradient<Real>& gradient, Real x, Real y)
{
    Real t = Real(0.5) - x * x - y * y;
    if (t < Real(0))
        return Real(0);
    t *= t;
    return t * t * (gradient.x * x + gradient.y * y);
}

// Cell indices beyond this magnitude are taken as cell 0: both indices of a point
// and their sum must fit a 64-bit int. Coordinates this large have no fraction left
// in either precision, so the noise there carries nothing anyway.
constexpr double kLargestCell = 4.0e18;

// The cell index of a coordinate: floor. A coordinate beyond kLargestCell (or not a
// number) lands in cell 0 instead of an undefined conversion or sum.
template <typename Real>
int64_t floorToCell(Real value)
{
    const Real floored = std::floor(value);
    if (!(floored > Real(-kLargestCell) && floored < Real(kLargestCell)))
        return 0;
    return static_cast<int64_t>(floored);
}

template <typename Real>
Real simplexNoise(Real x, Real y, Real f2, Real g2, const Gradient<Real>* gradients)
{
    const Real s = (x + y) * f2;
    const int64_t i = floorToCell(x + s);
    const int64_t j = floorToCell(y + s);
    const Real t = static_cast<Real>(i + j) * g2;
    const Real x0 = x - (static_cast<Real>(i) - t);
    const Real y0 = y - (static_cast<Real>(j) - t);

    const int i1 = x0 > y0 ? 1 : 0;
    const int j1 = x0 > y0 ? 0 : 1;

    const Real x1 = x0 - static_cast<Real>(i1) + g2;
    const Real y1 = y0 - static_cast<Real>(j1) + g2;
    const Real x2 = x0 - Real(1) + Real(2) * g2;
    const Real y2 = y0 - Real(1) + Real(2) * g2;

    const int ii = static_cast<int>(i & 255);
    const int jj = static_cast<int>(j & 255);
    const int g0 = g_permMod12[ii + g_perm[jj]];
    const int g1 = g_permMod12[ii + i1 + g_perm[jj + j1]];
    const int g2Index = g_permMod12[ii + 1 + g_perm[jj + 1]];

    const Real n0 = cornerContribution(gradients[g0], x0, y0);
    const Real n1 = cornerContribution(gradients[g1], x1, y1);
    const Real n2 = cornerContribution(gradients[g2Index], x2, y2);
    return Real(70) * (n0 + n1 + n2);
}

} // namespace

void initNoiseTables()
{
    for (int i = 0; i < kNoiseTableSize; ++i) {
        g_perm[i] = kSimplexSourcePermutation[i & 255];
        g_permMod12[i] = static_cast<uint8_t>(g_perm[i] % 12);
    }
}

float simplexNoise2D(float x, float y)
{
    return simplexNoise<float>(x, y, kSimplexSkewF2f, kSimplexUnskewG2f, kGradientsFloat);
}

double simplexNoise2DDouble(double x, double y)
{
    return simplexNoise<double>(x, y, kSimplexSkewF2, kSimplexUnskewG2, kGradientsDouble);
}

#if defined(__SSE2__)

namespace {

// Points whose lanes all lie within this magnitude take the four-lane path: their
// cell indices fit an int32 and floor by truncation is exact there.
constexpr float kLaneLimit = 4194304.0f; // 2^22

// floor of each lane (|v| < 2^22): truncate, then step down where that rounded up.
__m128i floorLanes(__m128 v)
{
    const __m128i truncated = _mm_cvttps_epi32(v);
    const __m128 back = _mm_cvtepi32_ps(truncated);
    // The compare mask is -1 where back > v: adding it subtracts one.
    return _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(back, v)));
}

// cornerContribution in four lanes: the gradients arrive as their x and y parts.
__m128 cornerLanes(__m128 gx, __m128 gy, __m128 x, __m128 y)
{
    __m128 t = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(0.5f), _mm_mul_ps(x, x)), _mm_mul_ps(y, y));
    const __m128 outside = _mm_cmplt_ps(t, _mm_setzero_ps());
    t = _mm_mul_ps(t, t);
    const __m128 dot = _mm_add_ps(_mm_mul_ps(gx, x), _mm_mul_ps(gy, y));
    return _mm_andnot_ps(outside, _mm_mul_ps(_mm_mul_ps(t, t), dot));
}

} // namespace

void simplexNoise2D4(const float* xs, const float* ys, float* out)
{
    const __m128 x = _mm_loadu_ps(xs);
    const __m128 y = _mm_loadu_ps(ys);
    // Lanes out of range (or not numbers) fail this test: all four go the scalar way.
    const __m128 limit = _mm_set1_ps(kLaneLimit);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 inRange =
        _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(x, absMask), limit), _mm_cmplt_ps(_mm_and_ps(y, absMask), limit));
    if (_mm_movemask_ps(inRange) != 0xf) {
        for (int k = 0; k < 4; ++k)
            out[k] = simplexNoise2D(xs[k], ys[k]);
        return;
    }
    const __m128 f2 = _mm_set1_ps(kSimplexSkewF2f);
    const __m128 g2 = _mm_set1_ps(kSimplexUnskewG2f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 s = _mm_mul_ps(_mm_add_ps(x, y), f2);
    const __m128i i = floorLanes(_mm_add_ps(x, s));
    const __m128i j = floorLanes(_mm_add_ps(y, s));
    const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(i, j)), g2);
    const __m128 x0 = _mm_sub_ps(x, _mm_sub_ps(_mm_cvtepi32_ps(i), t));
    const __m128 y0 = _mm_sub_ps(y, _mm_sub_ps(_mm_cvtepi32_ps(j), t));
    const __m128 upper = _mm_cmpgt_ps(x0, y0); // i1 = 1, j1 = 0 where set
    const __m128 i1 = _mm_and_ps(upper, one);
    const __m128 j1 = _mm_andnot_ps(upper, one);
    const __m128 x1 = _mm_add_ps(_mm_sub_ps(x0, i1), g2);
    const __m128 y1 = _mm_add_ps(_mm_sub_ps(y0, j1), g2);
    const __m128 twoG2 = _mm_set1_ps(2.0f * kSimplexUnskewG2f);
    const __m128 x2 = _mm_add_ps(_mm_sub_ps(x0, one), twoG2);
    const __m128 y2 = _mm_add_ps(_mm_sub_ps(y0, one), twoG2);

    alignas(16) int32_t is[4];
    alignas(16) int32_t js[4];
    alignas(16) float upperLanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(is), i);
    _mm_store_si128(reinterpret_cast<__m128i*>(js), j);
    _mm_store_ps(upperLanes, i1);
    alignas(16) float gx[3][4];
    alignas(16) float gy[3][4];
    for (int k = 0; k < 4; ++k) {
        const int ii = is[k] & 255;
        const int jj = js[k] & 255;
        const int a = upperLanes[k] != 0.0f ? 1 : 0;
        const int b = 1 - a;
        const int corners[3] = {g_permMod12[ii + g_perm[jj]], g_permMod12[ii + a + g_perm[jj + b]],
            g_permMod12[ii + 1 + g_perm[jj + 1]]};
        for (int c = 0; c < 3; ++c) {
            gx[c][k] = kGradientsFloat[corners[c]].x;
            gy[c][k] = kGradientsFloat[corners[c]].y;
        }
    }
    const __m128 n0 = cornerLanes(_mm_load_ps(gx[0]), _mm_load_ps(gy[0]), x0, y0);
    const __m128 n1 = cornerLanes(_mm_load_ps(gx[1]), _mm_load_ps(gy[1]), x1, y1);
    const __m128 n2 = cornerLanes(_mm_load_ps(gx[2]), _mm_load_ps(gy[2]), x2, y2);
    _mm_storeu_ps(out, _mm_mul_ps(_mm_set1_ps(70.0f), _mm_add_ps(_mm_add_ps(n0, n1), n2)));
}

#else

void simplexNoise2D4(const float* xs, const float* ys, float* out)
{
    for (int k = 0; k < 4; ++k)
        out[k] = simplexNoise2D(xs[k], ys[k]);
}

#endif
