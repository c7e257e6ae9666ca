// 2D simplex noise in single and double precision, on the permutation of Perlin's
// improved noise. The tables are filled once at start-up by initNoiseTables and only
// read afterwards, so any thread may sample noise once start-up is done.
#pragma once

#include <array>
#include <cstdint>

// Skew factors of the 2D simplex grid: F2 = (sqrt 3 - 1) / 2, G2 = (3 - sqrt 3) / 6.
constexpr double kSimplexSkewF2 = 0.3660254037844386;
constexpr double kSimplexUnskewG2 = 0.21132486540518713;
constexpr float kSimplexSkewF2f = 0.3660254037844386f;
constexpr float kSimplexUnskewG2f = 0.21132486540518713f;

// The 256-entry source permutation (a permutation of 0..255).
extern const std::array<uint8_t, 256> kSimplexSourcePermutation;

// Fills perm (source[i mod 256]) and permMod12 (perm[i] mod 12), 512 entries each.
// Until it runs the tables are all zero and noise must not be sampled.
void initNoiseTables();

// Noise in about -1..1; 0 at every vertex of the simplex grid, (0, 0) among them.
float simplexNoise2D(float x, float y);
double simplexNoise2DDouble(double x, double y);
// simplexNoise2D at four points at once (out[k] = simplexNoise2D(xs[k], ys[k]), bit
// for bit): the same float operations in four lanes where the processor has them.
void simplexNoise2D4(const float* xs, const float* ys, float* out);
