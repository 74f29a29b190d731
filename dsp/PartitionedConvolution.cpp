#include "dsp/PartitionedConvolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>

//==============================================================================
KQRealFft::KQRealFft (int size) : half (juce::jmax (1, size / 2))
{
    jassert (juce::isPowerOfTwo (size) && size >= 2);

    int bits = 0;
    while ((1 << bits) < half)
        ++bits;

    reversed.resize ((size_t) half);
    for (int i = 0; i < half; ++i)
    {
        int j = 0;
        for (int b = 0; b < bits; ++b)
            j |= ((i >> b) & 1) << (bits - 1 - b);
        reversed[(size_t) i] = j;
    }

    // Twiddles of the radix-4 passes from length 16 on (lengths 2 and 4 need none but -i), and of one last
    // radix-2 pass when an odd number of doublings is left.
    int length = 4;
    for (; length * 4 <= half; length *= 4)
        for (int power = 1; power <= 3; ++power)
            for (int j = 0; j < length; ++j)
            {
                const double angle = -2.0 * juce::MathConstants<double>::pi * power * j / (4 * length);
                quadCos.push_back ((float) std::cos (angle));
                quadSin.push_back ((float) std::sin (angle));
            }
    if (length * 2 == half)
        for (int j = 0; j < length; ++j)
        {
            const double angle = -2.0 * juce::MathConstants<double>::pi * j / half;
            stageCos.push_back ((float) std::cos (angle));
            stageSin.push_back ((float) std::sin (angle));
        }

    // The split's twiddles in the spectra's order: position p holds bin reversed[p], position half bin half.
    for (int p = 0; p <= half; ++p)
    {
        const int k = p < half ? reversed[(size_t) p] : half;
        const double angle = -juce::MathConstants<double>::pi * k / half;
        postCos.push_back ((float) std::cos (angle));
        postSin.push_back ((float) std::sin (angle));
    }

    zRe.resize ((size_t) half);
    zIm.resize ((size_t) half);
}

namespace
{
// The lane helpers are always inlined: no vector ever crosses a call, whatever the target.
#pragma GCC diagnostic ignored "-Wpsabi"

// Eight lanes: the compiler turns them into one AVX register or two SSE ones. Each lane does exactly what the
// scalar code does (no fused multiply-adds), so results do not depend on the width.
using Lanes = float __attribute__ ((vector_size (32)));
constexpr int kLanes = 8;

[[gnu::always_inline]] inline Lanes loadLanes (const float* p) noexcept
{
    Lanes v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline void storeLanes (float* p, Lanes v) noexcept { std::memcpy (p, &v, sizeof (v)); }

using Lanes4 = float __attribute__ ((vector_size (16)));
using Order = int __attribute__ ((vector_size (32)));

/** Lanes in the opposite order. */
[[gnu::always_inline]] inline Lanes reversedLanes (Lanes v) noexcept
{
    return __builtin_shuffle (v, Order { 7, 6, 5, 4, 3, 2, 1, 0 });
}

/** A float, four or eight lanes from or to memory: called directly, never through a pointer, so that the
    helpers are always inlined into the transform's own target. */
template <typename V>
[[gnu::always_inline]] inline V loadAs (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void storeAs (float* p, V v) noexcept { std::memcpy (p, &v, sizeof (v)); }

/** One radix-4 butterfly of every lane: blocks A, B, C, D at j combined with the twiddles W^j, W^2j, W^3j. */
template <bool inverseTransform, typename V>
[[gnu::always_inline]] inline void radix4 (float* ar, float* ai, float* br, float* bi, float* cr, float* ci,
                                           float* dr, float* di, const float* c1, const float* s1,
                                           const float* c2, const float* s2, const float* c3, const float* s3,
                                           int j) noexcept
{
    const V w1r = loadAs<V> (c1 + j), w1i = inverseTransform ? -loadAs<V> (s1 + j) : loadAs<V> (s1 + j);
    const V w2r = loadAs<V> (c2 + j), w2i = inverseTransform ? -loadAs<V> (s2 + j) : loadAs<V> (s2 + j);
    const V w3r = loadAs<V> (c3 + j), w3i = inverseTransform ? -loadAs<V> (s3 + j) : loadAs<V> (s3 + j);
    const V Ar = loadAs<V> (ar + j), Ai = loadAs<V> (ai + j), Br = loadAs<V> (br + j), Bi = loadAs<V> (bi + j);
    const V Cr = loadAs<V> (cr + j), Ci = loadAs<V> (ci + j), Dr = loadAs<V> (dr + j), Di = loadAs<V> (di + j);
    // b' = W^2j B, c' = W^j C, d' = W^3j D
    const V pbr = w2r * Br - w2i * Bi, pbi = w2r * Bi + w2i * Br;
    const V pcr = w1r * Cr - w1i * Ci, pci = w1r * Ci + w1i * Cr;
    const V pdr = w3r * Dr - w3i * Di, pdi = w3r * Di + w3i * Dr;
    const V sumR = Ar + pbr, sumI = Ai + pbi;
    const V difR = Ar - pbr, difI = Ai - pbi;
    const V csR = pcr + pdr, csI = pci + pdi;
    const V cdR = pcr - pdr, cdI = pci - pdi;
    // (c' - d') times -i (forward) or +i (inverse)
    const V rotR = inverseTransform ? -cdI : cdI;
    const V rotI = inverseTransform ? cdR : -cdR;
    storeAs<V> (ar + j, sumR + csR);
    storeAs<V> (ai + j, sumI + csI);
    storeAs<V> (cr + j, sumR - csR);
    storeAs<V> (ci + j, sumI - csI);
    storeAs<V> (br + j, difR + rotR);
    storeAs<V> (bi + j, difI + rotI);
    storeAs<V> (dr + j, difR - rotR);
    storeAs<V> (di + j, difI - rotI);
}

/** Lanes 0-3 of x in both halves, or lanes 4-7 in both halves. */
[[gnu::always_inline]] inline Lanes lowHalves (Lanes x) noexcept  { return __builtin_shuffle (x, Order { 0, 1, 2, 3, 0, 1, 2, 3 }); }
[[gnu::always_inline]] inline Lanes highHalves (Lanes x) noexcept { return __builtin_shuffle (x, Order { 4, 5, 6, 7, 4, 5, 6, 7 }); }
/** Lanes 0-3 of a, then lanes 4-7 of b. */
[[gnu::always_inline]] inline Lanes halvesOf (Lanes a, Lanes b) noexcept
{
    return __builtin_shuffle (a, b, Order { 0, 1, 2, 3, 12, 13, 14, 15 });
}

constexpr Lanes kPlusMinusHalves { 1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
constexpr Lanes kMinusPlusHalves { -1.0f, -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

/** The first two doublings of decimation in time on two groups of four in eight lanes; the signs make each
    lane's sum or difference exactly the scalar one (x + (-1) y is x - y). */
template <bool inverseTransform>
[[gnu::always_inline]] inline void fusedQuadsDit (Lanes& xr, Lanes& xi) noexcept
{
    constexpr Lanes alternate { 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f };
    const Lanes br = __builtin_shuffle (xr, Order { 0, 0, 2, 2, 4, 4, 6, 6 })
                     + alternate * __builtin_shuffle (xr, Order { 1, 1, 3, 3, 5, 5, 7, 7 });
    const Lanes bi = __builtin_shuffle (xi, Order { 0, 0, 2, 2, 4, 4, 6, 6 })
                     + alternate * __builtin_shuffle (xi, Order { 1, 1, 3, 3, 5, 5, 7, 7 });
    // b0 + b2, b1 + t, b0 - b2, b1 - t with t = -i b3 (forward) or +i b3 (inverse).
    const Lanes low = inverseTransform ? Lanes { 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f }
                                       : Lanes { 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f };
    const Lanes high = inverseTransform ? Lanes { 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f }
                                        : Lanes { 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f };
    xr = __builtin_shuffle (br, Order { 0, 1, 0, 1, 4, 5, 4, 5 })
         + low * __builtin_shuffle (br, bi, Order { 2, 11, 2, 11, 6, 15, 6, 15 });
    xi = __builtin_shuffle (bi, Order { 0, 1, 0, 1, 4, 5, 4, 5 })
         + high * __builtin_shuffle (bi, br, Order { 2, 11, 2, 11, 6, 15, 6, 15 });
}

/** The radix-4 pass of span 4 (decimation in time) on one group of sixteen held as [A | B] and [C | D]: the
    operations of radix4 lane by lane, A taken as it is. `t1`: W^2j in lanes 4-7; `t2`: W^j, then W^3j. */
template <bool inverseTransform>
[[gnu::always_inline]] inline void span4Dit (Lanes& r0, Lanes& i0, Lanes& r1, Lanes& i1, Lanes t1r, Lanes t1i,
                                             Lanes t2r, Lanes t2i) noexcept
{
    const Lanes x0r = halvesOf (r0, t1r * r0 - t1i * i0), x0i = halvesOf (i0, t1r * i0 + t1i * r0);   // A | W^2j B
    const Lanes x1r = t2r * r1 - t2i * i1, x1i = t2r * i1 + t2i * r1;                                 // W^j C | W^3j D
    const Lanes sdr = lowHalves (x0r) + kPlusMinusHalves * highHalves (x0r);    // sum | dif
    const Lanes sdi = lowHalves (x0i) + kPlusMinusHalves * highHalves (x0i);
    const Lanes ccr = lowHalves (x1r) + kPlusMinusHalves * highHalves (x1r);    // cs | cd
    const Lanes cci = lowHalves (x1i) + kPlusMinusHalves * highHalves (x1i);
    const Lanes mr = halvesOf (ccr, cci), mi = halvesOf (cci, ccr);            // cs.re | cd.im, cs.im | cd.re
    if constexpr (inverseTransform)
    {
        // rot = +i cd = (-cd.im, cd.re)
        r0 = sdr + kPlusMinusHalves * mr;
        i0 = sdi + mi;
        r1 = sdr + kMinusPlusHalves * mr;
        i1 = sdi - mi;
    }
    else
    {
        // rot = -i cd = (cd.im, -cd.re)
        r0 = sdr + mr;
        i0 = sdi + kPlusMinusHalves * mi;
        r1 = sdr - mr;
        i1 = sdi + kMinusPlusHalves * mi;
    }
}

/** The last two doublings of decimation in frequency on two groups of four in eight lanes. */
[[gnu::always_inline]] inline void fusedQuadsDif (Lanes& xr, Lanes& xi) noexcept
{
    constexpr Lanes pairs { 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f };
    // u0, u2, u1, u3
    const Lanes ur = __builtin_shuffle (xr, Order { 0, 1, 0, 1, 4, 5, 4, 5 })
                     + pairs * __builtin_shuffle (xr, Order { 2, 3, 2, 3, 6, 7, 6, 7 });
    const Lanes ui = __builtin_shuffle (xi, Order { 0, 1, 0, 1, 4, 5, 4, 5 })
                     + pairs * __builtin_shuffle (xi, Order { 2, 3, 2, 3, 6, 7, 6, 7 });
    // u0 + u2, u0 - u2, u1 - i u3, u1 + i u3
    constexpr Lanes realSigns { 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f };
    constexpr Lanes imagSigns { 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f };
    xr = __builtin_shuffle (ur, Order { 0, 0, 2, 2, 4, 4, 6, 6 })
         + realSigns * __builtin_shuffle (ur, ui, Order { 1, 1, 11, 11, 5, 5, 15, 15 });
    xi = __builtin_shuffle (ui, Order { 0, 0, 2, 2, 4, 4, 6, 6 })
         + imagSigns * __builtin_shuffle (ui, ur, Order { 1, 1, 11, 11, 5, 5, 15, 15 });
}

/** The radix-4 pass of span 4 (decimation in frequency, forward) on one group of sixteen as [A | B], [C | D]. */
[[gnu::always_inline]] inline void span4Dif (Lanes& r0, Lanes& i0, Lanes& r1, Lanes& i1, Lanes t1r, Lanes t1i,
                                             Lanes t2r, Lanes t2i) noexcept
{
    const Lanes sr = r0 + r1, si = i0 + i1;    // t0 | t2
    const Lanes dr = r0 - r1, di = i0 - i1;    // t1 | t3
    const Lanes aur = lowHalves (sr) + kPlusMinusHalves * highHalves (sr);   // t0 + t2 | t0 - t2
    const Lanes aui = lowHalves (si) + kPlusMinusHalves * highHalves (si);
    const Lanes vxr = lowHalves (dr) + kPlusMinusHalves * highHalves (di);   // t1 - i t3 | t1 + i t3
    const Lanes vxi = lowHalves (di) + kMinusPlusHalves * highHalves (dr);
    r0 = halvesOf (aur, t1r * aur - t1i * aui);
    i0 = halvesOf (aui, t1r * aui + t1i * aur);
    r1 = t2r * vxr - t2i * vxi;
    i1 = t2r * vxi + t2i * vxr;
}

/** The twiddles of the span-4 pass as eight lanes: W^2j in lanes 4-7 of `t1`; W^j and W^3j in `t2`. */
template <bool inverseTransform>
[[gnu::always_inline]] inline void span4Twiddles (const float* c, const float* s, Lanes& t1r, Lanes& t1i,
                                                  Lanes& t2r, Lanes& t2i) noexcept
{
    const float sign = inverseTransform ? -1.0f : 1.0f;
    t1r = Lanes { 1.0f, 1.0f, 1.0f, 1.0f, c[4], c[5], c[6], c[7] };
    t1i = Lanes { 0.0f, 0.0f, 0.0f, 0.0f, sign * s[4], sign * s[5], sign * s[6], sign * s[7] };
    t2r = Lanes { c[0], c[1], c[2], c[3], c[8], c[9], c[10], c[11] };
    t2i = sign * Lanes { s[0], s[1], s[2], s[3], s[8], s[9], s[10], s[11] };
}

template <bool inverseTransform>
[[gnu::always_inline]] inline void complexPasses (float* re, float* im, int half, const float* quadCos,
                                                  const float* quadSin, const float* stageCos,
                                                  const float* stageSin) noexcept
{
    // Input in bit-reversed order. Radix-2 decimation in time, the first two passes fused into one radix-4
    // pass; from length 8 on the inner loop runs over contiguous butterflies and twiddles.
    if (half == 2)
    {
        const float r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1];
        im[0] = i0 + im[1];
        re[1] = r0 - re[1];
        im[1] = i0 - im[1];
        return;
    }

    const float* qc = quadCos;
    const float* qs = quadSin;
    int q = 4;

    if (half >= 16)
    {
        // The first two doublings and the radix-4 pass of span 4 together, on groups of sixteen in registers.
        Lanes t1r, t1i, t2r, t2i;
        span4Twiddles<inverseTransform> (quadCos, quadSin, t1r, t1i, t2r, t2i);

        for (int g = 0; g < half; g += 16)
        {
            Lanes r0 = loadLanes (re + g), i0 = loadLanes (im + g);
            Lanes r1 = loadLanes (re + g + 8), i1 = loadLanes (im + g + 8);
            fusedQuadsDit<inverseTransform> (r0, i0);
            fusedQuadsDit<inverseTransform> (r1, i1);
            span4Dit<inverseTransform> (r0, i0, r1, i1, t1r, t1i, t2r, t2i);
            storeLanes (re + g, r0);
            storeLanes (im + g, i0);
            storeLanes (re + g + 8, r1);
            storeLanes (im + g + 8, i1);
        }
        qc += 12;
        qs += 12;
        q = 16;
    }
    else if (half >= 4)
    {
        int g = 0;
        for (; g + kLanes <= half; g += kLanes)
        {
            Lanes xr = loadLanes (re + g), xi = loadLanes (im + g);
            fusedQuadsDit<inverseTransform> (xr, xi);
            storeLanes (re + g, xr);
            storeLanes (im + g, xi);
        }
        for (; g < half; g += 4)
        {
            const float b0r = re[g] + re[g + 1], b0i = im[g] + im[g + 1];
            const float b1r = re[g] - re[g + 1], b1i = im[g] - im[g + 1];
            const float b2r = re[g + 2] + re[g + 3], b2i = im[g + 2] + im[g + 3];
            const float b3r = re[g + 2] - re[g + 3], b3i = im[g + 2] - im[g + 3];
            // b3 times -i (forward) or +i (inverse)
            const float tr = inverseTransform ? -b3i : b3i;
            const float ti = inverseTransform ? b3r : -b3r;
            re[g] = b0r + b2r;
            im[g] = b0i + b2i;
            re[g + 2] = b0r - b2r;
            im[g + 2] = b0i - b2i;
            re[g + 1] = b1r + tr;
            im[g + 1] = b1i + ti;
            re[g + 3] = b1r - tr;
            im[g + 3] = b1i - ti;
        }
    }

    // Radix-4 passes: blocks A, B, C, D of length q hold the spectra of the inputs 4n, 4n + 2, 4n + 1 and
    // 4n + 3 (bit-reversed order), combined with W^2j, W^j and W^3j into one spectrum of length 4q.
    for (; q * 4 <= half; q *= 4)
    {
        const float* c1 = qc;
        const float* s1 = qs;
        const float* c2 = qc + q;
        const float* s2 = qs + q;
        const float* c3 = qc + 2 * q;
        const float* s3 = qs + 2 * q;

        for (int start = 0; start < half; start += 4 * q)
        {
            float* __restrict ar = re + start;
            float* __restrict ai = im + start;
            float* __restrict br = ar + q;
            float* __restrict bi = ai + q;
            float* __restrict cr = ar + 2 * q;
            float* __restrict ci = ai + 2 * q;
            float* __restrict dr = ar + 3 * q;
            float* __restrict di = ai + 3 * q;

            int j = 0;
            for (; j + kLanes <= q; j += kLanes)
                radix4<inverseTransform, Lanes> (ar, ai, br, bi, cr, ci, dr, di, c1, s1, c2, s2, c3, s3, j);
            for (; j + 4 <= q; j += 4)
                radix4<inverseTransform, Lanes4> (ar, ai, br, bi, cr, ci, dr, di, c1, s1, c2, s2, c3, s3, j);
            for (; j < q; ++j)
                radix4<inverseTransform, float> (ar, ai, br, bi, cr, ci, dr, di, c1, s1, c2, s2, c3, s3, j);
        }
        qc += 3 * q;
        qs += 3 * q;
    }

    // One radix-2 pass when a doubling is left.
    if (q * 2 == half)
    {
        const float* c = stageCos;
        const float* s = stageSin;
        float* __restrict ar = re;
        float* __restrict ai = im;
        float* __restrict br = re + q;
        float* __restrict bi = im + q;
        int j = 0;
        for (; j + kLanes <= q; j += kLanes)
        {
            const Lanes wr = loadLanes (c + j);
            const Lanes wi = inverseTransform ? -loadLanes (s + j) : loadLanes (s + j);
            const Lanes Ar = loadLanes (ar + j), Ai = loadLanes (ai + j);
            const Lanes Br = loadLanes (br + j), Bi = loadLanes (bi + j);
            const Lanes tr = wr * Br - wi * Bi;
            const Lanes ti = wr * Bi + wi * Br;
            storeLanes (br + j, Ar - tr);
            storeLanes (bi + j, Ai - ti);
            storeLanes (ar + j, Ar + tr);
            storeLanes (ai + j, Ai + ti);
        }
        for (; j < q; ++j)
        {
            const float wr = c[j];
            const float wi = inverseTransform ? -s[j] : s[j];
            const float tr = wr * br[j] - wi * bi[j];
            const float ti = wr * bi[j] + wi * br[j];
            br[j] = ar[j] - tr;
            bi[j] = ai[j] - ti;
            ar[j] += tr;
            ai[j] += ti;
        }
    }
}

/** One radix-4 butterfly of decimation in frequency, the transpose of radix4 (forward only): the 4-point
    transform of A, B, C, D at j, its outputs for B, C and D then times W^2j, W^j and W^3j. */
template <typename V>
[[gnu::always_inline]] inline void radix4Dif (float* ar, float* ai, float* br, float* bi, float* cr, float* ci,
                                              float* dr, float* di, const float* c1, const float* s1,
                                              const float* c2, const float* s2, const float* c3, const float* s3,
                                              int j) noexcept
{
    const V Ar = loadAs<V> (ar + j), Ai = loadAs<V> (ai + j), Br = loadAs<V> (br + j), Bi = loadAs<V> (bi + j);
    const V Cr = loadAs<V> (cr + j), Ci = loadAs<V> (ci + j), Dr = loadAs<V> (dr + j), Di = loadAs<V> (di + j);
    const V t0r = Ar + Cr, t0i = Ai + Ci, t1r = Ar - Cr, t1i = Ai - Ci;
    const V t2r = Br + Dr, t2i = Bi + Di, t3r = Br - Dr, t3i = Bi - Di;
    const V ur = t0r - t2r, ui = t0i - t2i;     // times W^2j
    const V vr = t1r + t3i, vi = t1i - t3r;     // t1 - i t3, times W^j
    const V xr = t1r - t3i, xi = t1i + t3r;     // t1 + i t3, times W^3j
    const V w1r = loadAs<V> (c1 + j), w1i = loadAs<V> (s1 + j);
    const V w2r = loadAs<V> (c2 + j), w2i = loadAs<V> (s2 + j);
    const V w3r = loadAs<V> (c3 + j), w3i = loadAs<V> (s3 + j);
    storeAs<V> (ar + j, t0r + t2r);
    storeAs<V> (ai + j, t0i + t2i);
    storeAs<V> (br + j, w2r * ur - w2i * ui);
    storeAs<V> (bi + j, w2r * ui + w2i * ur);
    storeAs<V> (cr + j, w1r * vr - w1i * vi);
    storeAs<V> (ci + j, w1r * vi + w1i * vr);
    storeAs<V> (dr + j, w3r * xr - w3i * xi);
    storeAs<V> (di + j, w3r * xi + w3i * xr);
}

/** The forward complex transform by decimation in frequency: natural order in, bit-reversed order out. Its
    passes are those of complexPasses transposed, in the opposite order, so it shares their twiddles. */
[[gnu::always_inline]] inline void difPasses (float* re, float* im, int half, const float* quadCos,
                                              const float* quadSin, const float* stageCos,
                                              const float* stageSin) noexcept
{
    if (half < 2)
        return;

    if (half == 2)
    {
        const float r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1];
        im[0] = i0 + im[1];
        re[1] = r0 - re[1];
        im[1] = i0 - im[1];
        return;
    }

    int q = 4;
    while (q * 4 <= half)
        q *= 4;

    // The radix-2 pass first when an odd number of doublings is left: a + b, and W^j (a - b).
    if (q * 2 == half)
    {
        float* __restrict ar = re;
        float* __restrict ai = im;
        float* __restrict br = re + q;
        float* __restrict bi = im + q;
        int j = 0;
        for (; j + kLanes <= q; j += kLanes)
        {
            const Lanes wr = loadLanes (stageCos + j), wi = loadLanes (stageSin + j);
            const Lanes Ar = loadLanes (ar + j), Ai = loadLanes (ai + j);
            const Lanes Br = loadLanes (br + j), Bi = loadLanes (bi + j);
            const Lanes dr = Ar - Br, di = Ai - Bi;
            storeLanes (ar + j, Ar + Br);
            storeLanes (ai + j, Ai + Bi);
            storeLanes (br + j, wr * dr - wi * di);
            storeLanes (bi + j, wr * di + wi * dr);
        }
        for (; j < q; ++j)
        {
            const float dr = ar[j] - br[j], di = ai[j] - bi[j];
            ar[j] += br[j];
            ai[j] += bi[j];
            br[j] = stageCos[j] * dr - stageSin[j] * di;
            bi[j] = stageCos[j] * di + stageSin[j] * dr;
        }
    }

    // Radix-4 passes from the widest span down; the twiddles of span p start at p - 4 in the tables.
    for (int p = q / 4; p >= 16; p /= 4)
    {
        const float* c1 = quadCos + (p - 4);
        const float* s1 = quadSin + (p - 4);
        const float* c2 = c1 + p;
        const float* s2 = s1 + p;
        const float* c3 = c1 + 2 * p;
        const float* s3 = s1 + 2 * p;

        for (int start = 0; start < half; start += 4 * p)
        {
            float* __restrict ar = re + start;
            float* __restrict ai = im + start;
            float* __restrict br = ar + p;
            float* __restrict bi = ai + p;
            float* __restrict cr = ar + 2 * p;
            float* __restrict ci = ai + 2 * p;
            float* __restrict dr = ar + 3 * p;
            float* __restrict di = ai + 3 * p;

            int j = 0;
            for (; j + kLanes <= p; j += kLanes)
                radix4Dif<Lanes> (ar, ai, br, bi, cr, ci, dr, di, c1, s1, c2, s2, c3, s3, j);
            for (; j + 4 <= p; j += 4)
                radix4Dif<Lanes4> (ar, ai, br, bi, cr, ci, dr, di, c1, s1, c2, s2, c3, s3, j);
            for (; j < p; ++j)
                radix4Dif<float> (ar, ai, br, bi, cr, ci, dr, di, c1, s1, c2, s2, c3, s3, j);
        }
    }

    // The radix-4 pass of span 4 and the last two doublings together, on groups of sixteen in registers.
    int g = 0;
    if (half >= 16)
    {
        Lanes t1r, t1i, t2r, t2i;
        span4Twiddles<false> (quadCos, quadSin, t1r, t1i, t2r, t2i);

        for (; g < half; g += 16)
        {
            Lanes r0 = loadLanes (re + g), i0 = loadLanes (im + g);
            Lanes r1 = loadLanes (re + g + 8), i1 = loadLanes (im + g + 8);
            span4Dif (r0, i0, r1, i1, t1r, t1i, t2r, t2i);
            fusedQuadsDif (r0, i0);
            fusedQuadsDif (r1, i1);
            storeLanes (re + g, r0);
            storeLanes (im + g, i0);
            storeLanes (re + g + 8, r1);
            storeLanes (im + g + 8, i1);
        }
    }
    for (; g + kLanes <= half; g += kLanes)
    {
        Lanes xr = loadLanes (re + g), xi = loadLanes (im + g);
        fusedQuadsDif (xr, xi);
        storeLanes (re + g, xr);
        storeLanes (im + g, xi);
    }
    for (; g < half; g += 4)
    {
        const float u0r = re[g] + re[g + 2], u0i = im[g] + im[g + 2];
        const float u1r = re[g] - re[g + 2], u1i = im[g] - im[g + 2];
        const float u2r = re[g + 1] + re[g + 3], u2i = im[g + 1] + im[g + 3];
        const float u3r = re[g + 1] - re[g + 3], u3i = im[g + 1] - im[g + 3];
        re[g] = u0r + u2r;
        im[g] = u0i + u2i;
        re[g + 1] = u0r - u2r;
        im[g + 1] = u0i - u2i;
        re[g + 2] = u1r + u3i;      // u1 - i u3
        im[g + 2] = u1i - u3r;
        re[g + 3] = u1r - u3i;      // u1 + i u3
        im[g + 3] = u1i + u3r;
    }
}

// ThreadSanitizer instruments the resolver that picks a clone, and the resolver runs while the program is
// relocated, before the sanitizer's runtime has started: such builds keep one plain version.
#if defined(__SANITIZE_THREAD__)
 #define ZEV_SIMD_CLONES
#else
 #define ZEV_SIMD_CLONES [[gnu::target_clones ("avx2", "default")]]
#endif

// The passes' loops run over contiguous arrays: where the processor has them, wider vectors do more of
// them per step. The loader picks the version once.
ZEV_SIMD_CLONES void forwardPasses (float* re, float* im, int half, const float* qc,
                                                               const float* qs, const float* c, const float* s) noexcept
{
    difPasses (re, im, half, qc, qs, c, s);
}

ZEV_SIMD_CLONES void inversePasses (float* re, float* im, int half, const float* qc,
                                                               const float* qs, const float* c, const float* s) noexcept
{
    complexPasses<true> (re, im, half, qc, qs, c, s);
}
} // namespace

template <bool inverseTransform>
void KQRealFft::complexTransform (float* re, float* im) noexcept
{
    if constexpr (inverseTransform)
        inversePasses (re, im, half, quadCos.data(), quadSin.data(), stageCos.data(), stageSin.data());
    else
        forwardPasses (re, im, half, quadCos.data(), quadSin.data(), stageCos.data(), stageSin.data());
}

namespace
{
/** The real split after the forward transform: X[k] = E[k] + W^k O[k] for bins 0 ... m from the complex
    spectrum z of the even (real parts) and odd (imaginary parts) samples, in bit-reversed order. Bins k and
    m - k read the same two points, E and O of one being those of the other conjugated; in bit-reversed
    order they mirror each other within each block [s, 2s) of positions, so both come from one pair of
    contiguous reads. Position 0 gives bins 0 and m (stored last), position 1 bin m / 2. The twiddles `wc`,
    `ws` are in the same order. */
ZEV_SIMD_CLONES void splitForward (const float* __restrict zr, const float* __restrict zi,
                                   const float* __restrict wc, const float* __restrict ws,
                                   float* __restrict re, float* __restrict im, int m) noexcept
{
    {
        const float er = zr[0], orr = zi[0];
        re[0] = er + wc[0] * orr;
        im[0] = ws[0] * orr;
        re[m] = er + wc[m] * orr;
        im[m] = ws[m] * orr;
    }

    const auto pair = [&] (int k, int b) {
        const float er = 0.5f * (zr[k] + zr[b]);
        const float ei = 0.5f * (zi[k] - zi[b]);
        const float orr = 0.5f * (zi[k] + zi[b]);
        const float oi = -0.5f * (zr[k] - zr[b]);
        re[k] = er + wc[k] * orr - ws[k] * oi;
        im[k] = ei + wc[k] * oi + ws[k] * orr;
        if (b != k)
        {
            re[b] = er + wc[b] * orr + ws[b] * oi;
            im[b] = -ei - wc[b] * oi + ws[b] * orr;
        }
    };

    if (m >= 2)
        pair (1, 1);

    for (int s = 2; s < m; s *= 2)
    {
        const int mid = s + s / 2;
        int k = s;
        // Eight positions k ... k + 7 with their partners 3s - 8 - k ... 3s - 1 - k, read and written in reverse.
        for (; k + kLanes <= mid; k += kLanes)
        {
            const int b = 3 * s - kLanes - k;
            const Lanes zrk = loadLanes (zr + k), zik = loadLanes (zi + k);
            const Lanes zrb = reversedLanes (loadLanes (zr + b)), zib = reversedLanes (loadLanes (zi + b));
            const Lanes er = 0.5f * (zrk + zrb);
            const Lanes ei = 0.5f * (zik - zib);
            const Lanes orr = 0.5f * (zik + zib);
            const Lanes oi = -0.5f * (zrk - zrb);
            const Lanes wck = loadLanes (wc + k), wsk = loadLanes (ws + k);
            const Lanes wcb = reversedLanes (loadLanes (wc + b)), wsb = reversedLanes (loadLanes (ws + b));
            storeLanes (re + k, er + wck * orr - wsk * oi);
            storeLanes (im + k, ei + wck * oi + wsk * orr);
            storeLanes (re + b, reversedLanes (er + wcb * orr + wsb * oi));
            storeLanes (im + b, reversedLanes (-ei - wcb * oi + wsb * orr));
        }
        for (; k < mid; ++k)
            pair (k, 3 * s - 1 - k);
    }
}

/** The inverse of splitForward: bins 0 ... m, in the spectra's order, to the complex points z in bit-reversed
    order, as the inverse passes take them. */
ZEV_SIMD_CLONES void splitInverse (const float* __restrict re, const float* __restrict im,
                                   const float* __restrict wc, const float* __restrict ws,
                                   float* __restrict zr, float* __restrict zi, int m) noexcept
{
    // Point k from bins k and b; with `both`, point b too (the partner of a pair, b != k).
    const auto pair = [&] (int k, int b, bool both) {
        const float er = 0.5f * (re[k] + re[b]);
        const float ei = 0.5f * (im[k] - im[b]);
        const float dr = re[k] - re[b], di = im[k] + im[b];
        {
            const float orr = 0.5f * (dr * wc[k] + di * ws[k]);
            const float oi = 0.5f * (di * wc[k] - dr * ws[k]);
            zr[k] = er - oi;
            zi[k] = ei + orr;
        }
        if (both)
        {
            // As point b computes it: its difference of reals is -dr, of imaginary parts -ei.
            const float orr = 0.5f * ((-dr) * wc[b] + di * ws[b]);
            const float oi = 0.5f * (di * wc[b] - (-dr) * ws[b]);
            zr[b] = er - oi;
            zi[b] = -ei + orr;
        }
    };

    pair (0, m, false);

    if (m >= 2)
        pair (1, 1, false);

    for (int s = 2; s < m; s *= 2)
    {
        const int mid = s + s / 2;
        int k = s;
        for (; k + kLanes <= mid; k += kLanes)
        {
            const int b = 3 * s - kLanes - k;
            const Lanes rek = loadLanes (re + k), imk = loadLanes (im + k);
            const Lanes reb = reversedLanes (loadLanes (re + b)), imb = reversedLanes (loadLanes (im + b));
            const Lanes er = 0.5f * (rek + reb);
            const Lanes ei = 0.5f * (imk - imb);
            const Lanes dr = rek - reb, di = imk + imb;
            const Lanes wck = loadLanes (wc + k), wsk = loadLanes (ws + k);
            const Lanes wcb = reversedLanes (loadLanes (wc + b)), wsb = reversedLanes (loadLanes (ws + b));
            const Lanes orrK = 0.5f * (dr * wck + di * wsk);
            const Lanes oiK = 0.5f * (di * wck - dr * wsk);
            const Lanes orrB = 0.5f * ((-dr) * wcb + di * wsb);
            const Lanes oiB = 0.5f * (di * wcb - (-dr) * wsb);
            storeLanes (zr + k, er - oiK);
            storeLanes (zi + k, ei + orrK);
            storeLanes (zr + b, reversedLanes (er - oiB));
            storeLanes (zi + b, reversedLanes (-ei + orrB));
        }
        for (; k < mid; ++k)
            pair (k, 3 * s - 1 - k, true);
    }
}

/** re[n] = time[2n], im[n] = time[2n + 1]. */
ZEV_SIMD_CLONES void deinterleave (const float* __restrict time, float* __restrict re, float* __restrict im, int m) noexcept
{
    int n = 0;
    for (; n + kLanes <= m; n += kLanes)
    {
        const Lanes a = loadLanes (time + 2 * n), b = loadLanes (time + 2 * n + kLanes);
        storeLanes (re + n, __builtin_shuffle (a, b, Order { 0, 2, 4, 6, 8, 10, 12, 14 }));
        storeLanes (im + n, __builtin_shuffle (a, b, Order { 1, 3, 5, 7, 9, 11, 13, 15 }));
    }
    for (; n < m; ++n)
    {
        re[n] = time[2 * n];
        im[n] = time[2 * n + 1];
    }
}

/** time[2n] = re[n], time[2n + 1] = im[n]. */
ZEV_SIMD_CLONES void interleave (const float* __restrict re, const float* __restrict im, float* __restrict time, int m) noexcept
{
    int n = 0;
    for (; n + kLanes <= m; n += kLanes)
    {
        const Lanes a = loadLanes (re + n), b = loadLanes (im + n);
        storeLanes (time + 2 * n, __builtin_shuffle (a, b, Order { 0, 8, 1, 9, 2, 10, 3, 11 }));
        storeLanes (time + 2 * n + kLanes, __builtin_shuffle (a, b, Order { 4, 12, 5, 13, 6, 14, 7, 15 }));
    }
    for (; n < m; ++n)
    {
        time[2 * n] = re[n];
        time[2 * n + 1] = im[n];
    }
}
} // namespace

void KQRealFft::forward (const float* time, float* re, float* im) noexcept
{
    const int m = half;
    deinterleave (time, zRe.data(), zIm.data(), m);
    complexTransform<false> (zRe.data(), zIm.data());
    splitForward (zRe.data(), zIm.data(), postCos.data(), postSin.data(), re, im, m);
}

void KQRealFft::inverse (const float* re, const float* im, float* time) noexcept
{
    const int m = half;
    splitInverse (re, im, postCos.data(), postSin.data(), zRe.data(), zIm.data(), m);
    complexTransform<true> (zRe.data(), zIm.data());
    interleave (zRe.data(), zIm.data(), time, m);
}

void KQRealFft::inverseSecondHalf (const float* re, const float* im, float* out) noexcept
{
    const int m = half;
    splitInverse (re, im, postCos.data(), postSin.data(), zRe.data(), zIm.data(), m);
    complexTransform<true> (zRe.data(), zIm.data());

    if (m == 1)
        out[0] = zIm[0];
    else
        interleave (zRe.data() + m / 2, zIm.data() + m / 2, out, m / 2);
}

//==============================================================================
namespace
{
/** y = the sum of x[p] times h[p] over `count` (1 to 4) partitions, added to y when `accumulate`, bin by bin:
    ((y + x0 h0) + x1 h1) + ..., so the same bits as one partition at a time, with y read and written once
    for up to four of them. The loop runs in wider vectors where the processor has them. */
template <int count>
[[gnu::always_inline]] inline void multiplySpectraBy (float* __restrict yr, float* __restrict yi,
                                                      const float* const* xr, const float* const* xi,
                                                      const float* const* hr, const float* const* hi, int bins,
                                                      bool accumulate) noexcept
{
    int k = 0;
    for (; k + kLanes <= bins; k += kLanes)
    {
        Lanes sr {}, si {};
        for (int p = 0; p < count; ++p)
        {
            const Lanes ar = loadLanes (xr[p] + k), ai = loadLanes (xi[p] + k);
            const Lanes br = loadLanes (hr[p] + k), bi = loadLanes (hi[p] + k);
            const Lanes pr = ar * br - ai * bi, pi = ar * bi + ai * br;
            if (p == 0)
            {
                sr = accumulate ? loadLanes (yr + k) + pr : pr;
                si = accumulate ? loadLanes (yi + k) + pi : pi;
            }
            else
            {
                sr = sr + pr;
                si = si + pi;
            }
        }
        storeLanes (yr + k, sr);
        storeLanes (yi + k, si);
    }
    for (; k < bins; ++k)
    {
        float sr = 0.0f, si = 0.0f;
        for (int p = 0; p < count; ++p)
        {
            const float pr = xr[p][k] * hr[p][k] - xi[p][k] * hi[p][k], pi = xr[p][k] * hi[p][k] + xi[p][k] * hr[p][k];
            if (p == 0)
            {
                sr = accumulate ? yr[k] + pr : pr;
                si = accumulate ? yi[k] + pi : pi;
            }
            else
            {
                sr = sr + pr;
                si = si + pi;
            }
        }
        yr[k] = sr;
        yi[k] = si;
    }
}

ZEV_SIMD_CLONES void multiplySpectra (float* __restrict yr, float* __restrict yi, const float* const* xr,
                                      const float* const* xi, const float* const* hr, const float* const* hi,
                                      int count, int bins, bool accumulate) noexcept
{
    switch (count)
    {
        case 1: multiplySpectraBy<1> (yr, yi, xr, xi, hr, hi, bins, accumulate); break;
        case 2: multiplySpectraBy<2> (yr, yi, xr, xi, hr, hi, bins, accumulate); break;
        case 3: multiplySpectraBy<3> (yr, yi, xr, xi, hr, hi, bins, accumulate); break;
        default: multiplySpectraBy<4> (yr, yi, xr, xi, hr, hi, bins, accumulate); break;
    }
}
} // namespace

//==============================================================================
struct KQPartitionedConvolution::Stage
{
    Stage (const float* ir, int irLength, int offset, int blockSize, int partitionCount)
        : block (blockSize), partitions (partitionCount), bins (blockSize + 1), fft (2 * blockSize)
    {
        const auto spectra = (size_t) (partitions * bins);
        filterRe.assign (spectra, 0.0f);
        filterIm.assign (spectra, 0.0f);
        frameRe.assign (spectra, 0.0f);
        frameIm.assign (spectra, 0.0f);
        accRe.assign ((size_t) bins, 0.0f);
        accIm.assign ((size_t) bins, 0.0f);
        input.assign ((size_t) (2 * block), 0.0f);
        time.assign ((size_t) (2 * block), 0.0f);
        output.assign ((size_t) block, 0.0f);

        // Each partition zero-padded to two blocks; the inverse transform's gain of one block is taken out here.
        const float scale = 1.0f / (float) block;

        for (int p = 0; p < partitions; ++p)
        {
            std::fill (time.begin(), time.end(), 0.0f);
            const int from = offset + p * block;
            const int count = juce::jlimit (0, block, irLength - from);

            for (int i = 0; i < count; ++i)
                time[(size_t) i] = ir[from + i] * scale;

            fft.forward (time.data(), filterRe.data() + p * bins, filterIm.data() + p * bins);
        }

        std::fill (time.begin(), time.end(), 0.0f);
    }

    void reset() noexcept
    {
        std::fill (frameRe.begin(), frameRe.end(), 0.0f);
        std::fill (frameIm.begin(), frameIm.end(), 0.0f);
        std::fill (input.begin(), input.end(), 0.0f);
        std::fill (output.begin(), output.end(), 0.0f);
        position = 0;
        newest = 0;
    }

    /** The block of input is complete: the output for the next block, by overlap-save over every partition. */
    void compute() noexcept
    {
        fft.forward (input.data(), frameRe.data() + newest * bins, frameIm.data() + newest * bins);

        float* __restrict yr = accRe.data();
        float* __restrict yi = accIm.data();

        // A few partitions at a time: the sum is read and written once for them.
        constexpr int kGroup = 2;
        for (int first = 0; first < partitions; first += kGroup)
        {
            const int count = juce::jmin (kGroup, partitions - first);
            const float* xr[4];
            const float* xi[4];
            const float* hr[4];
            const float* hi[4];

            for (int q = 0; q < count; ++q)
            {
                const int p = first + q, frame = (newest - p + partitions) % partitions;
                xr[q] = frameRe.data() + frame * bins;
                xi[q] = frameIm.data() + frame * bins;
                hr[q] = filterRe.data() + p * bins;
                hi[q] = filterIm.data() + p * bins;
            }

            multiplySpectra (yr, yi, xr, xi, hr, hi, count, bins, first > 0);
        }

        fft.inverseSecondHalf (accRe.data(), accIm.data(), output.data());
        std::copy (input.begin() + block, input.end(), input.begin());
        newest = (newest + 1) % partitions;
        position = 0;
    }

    const int block, partitions, bins;
    KQRealFft fft;
    std::vector<float> filterRe, filterIm;     // partition spectra
    std::vector<float> frameRe, frameIm;       // spectra of the latest input frames, a ring
    std::vector<float> accRe, accIm;
    std::vector<float> input;                  // the previous block, then the one filling
    std::vector<float> time;
    std::vector<float> output;                 // this stage's share of the block playing now
    int position = 0, newest = 0;
};

//==============================================================================
KQPartitionedConvolution::KQPartitionedConvolution (const float* ir, int irLength)
    : length (ir != nullptr ? juce::jmax (0, irLength) : 0)
{
    // Silence at the start of the response (a room's first reflection, a pre-delay) lets the stages start
    // larger: a stage of block B waits for nothing from B on, so the smallest stage can be as large as the
    // leading zeros, with fewer and cheaper transforms per sample.
    int leadingZeros = 0;
    while (leadingZeros < length && ir[leadingZeros] == 0.0f)
        ++leadingZeros;

    headTaps = kHeadTaps;
    while (headTaps < kMaxHeadTaps && 2 * headTaps <= leadingZeros)
        headTaps *= 2;

    head.assign ((size_t) headTaps, 0.0f);
    history.assign ((size_t) (2 * headTaps - 1), 0.0f);

    for (int i = 0; i < juce::jmin (headTaps, length); ++i)
    {
        head[(size_t) (headTaps - 1 - i)] = ir[i];

        if (ir[i] != 0.0f)
            headNonZero.push_back (headTaps - 1 - i);
    }

    // Stages of 1, 8, 64 and 256 times the head: each holds the partitions that reach the next stage's first
    // block (a stage's partitions start one of its own blocks into the response), the last all the rest.
    const int sizes[] = { headTaps, 8 * headTaps, 64 * headTaps, 256 * headTaps };
    int offset = headTaps;
    std::int64_t drained = headTaps;

    for (size_t s = 0; s < std::size (sizes) && offset < length; ++s)
    {
        const int block = sizes[s];
        const int needed = (length - offset + block - 1) / block;
        int count = needed;

        // A larger stage pays for its transforms only with a few partitions to share them.
        if (s + 1 < std::size (sizes))
        {
            const int reach = (sizes[s + 1] - offset) / block;
            if (length - (offset + reach * block) > 4 * sizes[s + 1] || s == 0)
                count = juce::jmin (reach, needed);
        }
        stages.push_back (std::make_unique<Stage> (ir, length, offset, block, count));
        drained = juce::jmax (drained, (std::int64_t) (count + 3) * block + headTaps);
        offset += count * block;
    }

    drainedAfter = drained;
    silentRun = drainedAfter;
}

KQPartitionedConvolution::~KQPartitionedConvolution() = default;

void KQPartitionedConvolution::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);

    for (auto& s : stages)
        s->reset();

    silentRun = drainedAfter;
}

void KQPartitionedConvolution::process (const float* in, float* out, int n) noexcept
{
    int done = 0;

    while (done < n)
    {
        // Segments end where the smallest stage's block does; the larger blocks end there too.
        const int untilBoundary = stages.empty() ? headTaps : stages.front()->block - stages.front()->position;
        const int k = juce::jmin (n - done, untilBoundary, headTaps);
        const float* x = in + done;
        bool silent = true;

        for (int i = 0; i < k && silent; ++i)
            silent = x[i] == 0.0f;

        if (silent && silentRun >= drainedAfter)
        {
            // Every store holds zeros: running the stages would give zeros and leave them as they are.
            skipSilentSegment (k);
            std::fill (out + done, out + done + k, 0.0f);
        }
        else
        {
            processSegment (x, out + done, k);
        }

        silentRun = silent ? silentRun + k : 0;
        done += k;
    }
}

void KQPartitionedConvolution::skipSilentSegment (int n) noexcept
{
    for (auto& s : stages)
    {
        s->position += n;

        if (s->position == s->block)
        {
            s->position = 0;
            s->newest = (s->newest + 1) % s->partitions;
        }
    }
}

void KQPartitionedConvolution::processSegment (const float* in, float* out, int n) noexcept
{
    // The input first: `in` and `out` may be one array.
    std::copy (in, in + n, history.begin() + (headTaps - 1));

    for (auto& s : stages)
        std::copy (in, in + n, s->input.begin() + s->block + s->position);

    // The head taps directly, as one scaled add per tap over the segment.
    std::fill (out, out + n, 0.0f);

    for (const int m : headNonZero)
        juce::FloatVectorOperations::addWithMultiply (out, history.data() + m, head[(size_t) m], n);

    std::copy (history.begin() + n, history.begin() + n + (headTaps - 1), history.begin());

    for (auto& s : stages)
    {
        juce::FloatVectorOperations::add (out, s->output.data() + s->position, n);
        s->position += n;

        if (s->position == s->block)
            s->compute();
    }
}
