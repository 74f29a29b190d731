// Synthesises the reverb's four built-in impulse responses: stereo, 24-bit, 44100 Hz WAV files.
//
// Each room is a shoebox: early reflections come from its image sources (up to third order) heard
// by two spaced microphones, each reflection dulled by the walls it met; the late tail is
// decorrelated noise for each microphone, split into octave bands that decay at their own rate
// (low bands ring longest, air and walls swallow the highs first), building up over the early
// part, at a level that gives each room its clarity. Every random choice comes from a fixed seed, so the files are the same on every build.
//
// Usage: zev_irgen <output folder>

#include "tools/libgen/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The band-pass and the rate are the library synthesiser's, so the rooms and the samples share one filter.
using zevsynth::BandPass;
using zevsynth::kPi;
using zevsynth::kRate;
constexpr double kSpeedOfSound = 343.0;

struct Room
{
    const char* file;
    int frames;
    double width, depth, height;    // metres
    double absorption;              // energy lost per wall bounce, 0 ... 1
    double rt60Low, rt60Mid, rt60High;  // seconds at 125 Hz, 1 kHz, 8 kHz
    double buildUp;                 // seconds for the diffuse tail to reach full density
    double micSpacing;              // metres between the two microphones
    double clarity;                 // C80 in dB: early (first 80 ms) to late energy
    uint64_t seed;
};

// Lengths fit each room's decay: the tail is about 60 dB down by the last frame.
const Room kRooms[] = {
    { "Room.wav",      41895,  6.0,  4.5,  3.0, 0.30, 0.60, 0.50, 0.28, 0.025, 0.6, 12.0, 0x5eed0001ull },
    { "SmallHall.wav", 70560, 14.0, 10.0,  6.0, 0.22, 1.10, 0.90, 0.45, 0.050, 1.2, 4.0, 0x5eed0002ull },
    { "Hall.wav",      88201, 24.0, 16.0,  9.0, 0.18, 1.60, 1.35, 0.65, 0.070, 1.8, 1.0, 0x5eed0003ull },
    { "LargeHall.wav", 185220, 42.0, 28.0, 15.0, 0.14, 3.20, 2.60, 1.20, 0.100, 2.5, -4.0, 0x5eed0004ull },
};

class Random
{
public:
    explicit Random (uint64_t seed) : state (seed ? seed : 1) {}

    double uniform()    // -1 ... 1
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const uint64_t x = state * 0x2545F4914F6CDD1Dull;
        return (double) (x >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

    double gaussian()
    {
        double s = 0.0;

        for (int i = 0; i < 4; ++i)
            s += uniform();

        return s * 0.8660254;   // unit variance
    }

private:
    uint64_t state;
};

/** RT60 at a frequency, interpolated in log frequency between the three given points. */
double rt60At (const Room& r, double f)
{
    const double l = std::log2 (f / 1000.0);

    if (l <= 0.0)
        return r.rt60Mid + (r.rt60Low - r.rt60Mid) * std::min (1.0, -l / 3.0);

    return r.rt60Mid + (r.rt60High - r.rt60Mid) * std::min (1.0, l / 3.0);
}

void addEarlyReflections (const Room& r, double micX, std::vector<double>& out, Random& random)
{
    // Source on stage, microphones further into the room.
    const double sx = r.width * 0.5 + 0.3, sy = r.depth * 0.2, sz = 1.5;
    const double mx = r.width * 0.5 + micX, my = r.depth * 0.55, mz = 2.0 + r.height * 0.1;
    const int maxOrder = 3;

    for (int i = -maxOrder; i <= maxOrder; ++i)
        for (int j = -maxOrder; j <= maxOrder; ++j)
            for (int k = -maxOrder; k <= maxOrder; ++k)
            {
                const int order = std::abs (i) + std::abs (j) + std::abs (k);

                if (order == 0 || order > maxOrder)
                    continue;

                // Image source position for reflections across the walls of the box.
                auto image = [] (int n, double s, double size) { return n * size + ((n & 1) ? size - s : s); };
                const double ix = image (i, sx, r.width), iy = image (j, sy, r.depth), iz = image (k, sz, r.height);
                const double d = std::sqrt ((ix - mx) * (ix - mx) + (iy - my) * (iy - my) + (iz - mz) * (iz - mz));
                const double t = d / kSpeedOfSound;
                const double gain = std::pow (1.0 - r.absorption, order * 0.5) / std::max (1.0, d)
                                    * (0.85 + 0.15 * random.uniform());
                // Wall roughness smears each reflection over a few samples, more with each bounce.
                const int smear = 1 + order * 2;
                const double position = t * kRate;
                const int start = (int) position;

                for (int s = 0; s < smear * 2; ++s)
                {
                    const int at = start + s;

                    if (at < 0 || at >= (int) out.size())
                        continue;

                    const double x = ((double) s - (position - start)) / (double) smear;
                    out[(size_t) at] += gain * std::exp (-x * x * 2.0) * (s % 2 == 0 || order == 1 ? 1.0 : 0.9);
                }
            }
}

void addLateTail (const Room& r, std::vector<double>& out, Random& random, double firstArrival)
{
    static const double kBands[] = { 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 };
    const size_t n = out.size();
    std::vector<double> noise (n);

    for (double centre : kBands)
    {
        for (auto& v : noise)
            v = random.gaussian();

        BandPass filter;
        filter.set (centre, 1.2);
        const double rt = rt60At (r, centre);
        const double decayPerSample = std::pow (10.0, -3.0 / (rt * kRate));
        // A slightly darker spectrum than white noise, as in real halls.
        const double tilt = centre > 2000.0 ? std::pow (2000.0 / centre, 0.35) : 1.0;
        double envelope = 1.0;

        for (size_t i = 0; i < n; ++i)
        {
            const double t = (double) i / kRate - firstArrival;
            const double build = t <= 0.0 ? 0.0 : 1.0 - std::exp (-t / (r.buildUp / 3.0));
            out[i] += filter.process (noise[i]) * envelope * build * tilt * 0.02;
            envelope *= decayPerSample;
        }
    }
}

struct Channel
{
    std::vector<double> early, late;
};

Channel synthesiseChannel (const Room& r, double micX, uint64_t seed)
{
    Random random (seed);
    Channel c { std::vector<double> ((size_t) r.frames, 0.0), std::vector<double> ((size_t) r.frames, 0.0) };
    addEarlyReflections (r, micX, c.early, random);

    const double firstArrival = std::min (r.width, r.height) * 0.5 / kSpeedOfSound;
    addLateTail (r, c.late, random, firstArrival);
    return c;
}

/** Energy of both channels before and after 80 ms. */
void energies (const Channel& a, const Channel& b, bool late, double& first, double& rest)
{
    const size_t split = (size_t) (0.08 * kRate);
    first = rest = 0.0;

    for (const auto* c : { &a, &b })
    {
        const auto& v = late ? c->late : c->early;

        for (size_t i = 0; i < v.size(); ++i)
            (i < split ? first : rest) += v[i] * v[i];
    }
}

/** The tail level that gives the room its clarity (C80). */
double tailScale (const Room& r, const Channel& a, const Channel& b)
{
    double e80, eLate, t80, tLate;
    energies (a, b, false, e80, eLate);
    energies (a, b, true, t80, tLate);
    const double rho = std::pow (10.0, r.clarity / 10.0);
    const double denominator = rho * tLate - t80;
    const double k2 = denominator > 0.0 ? (e80 - rho * eLate) / denominator : 1.0;
    return k2 > 0.0 ? std::sqrt (k2) : 1.0;
}

std::vector<double> mix (const Channel& c, double tail, int frames)
{
    std::vector<double> out ((size_t) frames);

    for (size_t i = 0; i < out.size(); ++i)
        out[i] = c.early[i] + tail * c.late[i];

    // The last 50 ms fade so that the file does not end on a step.
    const int fade = (int) (0.05 * kRate);

    for (int i = 0; i < fade; ++i)
        out[(size_t) (frames - 1 - i)] *= (double) i / (double) fade;

    return out;
}

void put16 (std::ofstream& f, uint16_t v) { f.put ((char) (v & 0xff)); f.put ((char) (v >> 8)); }
void put32 (std::ofstream& f, uint32_t v) { put16 (f, (uint16_t) (v & 0xffff)); put16 (f, (uint16_t) (v >> 16)); }

bool writeWav (const std::string& path, const std::vector<double>& left, const std::vector<double>& right)
{
    std::ofstream f (path, std::ios::binary);

    if (! f)
        return false;

    const uint32_t frames = (uint32_t) left.size();
    const uint32_t dataBytes = frames * 2 * 3;
    f.write ("RIFF", 4);
    put32 (f, 36 + dataBytes);
    f.write ("WAVEfmt ", 8);
    put32 (f, 16);
    put16 (f, 1);                   // PCM
    put16 (f, 2);
    put32 (f, (uint32_t) kRate);
    put32 (f, (uint32_t) kRate * 6);
    put16 (f, 6);
    put16 (f, 24);
    f.write ("data", 4);
    put32 (f, dataBytes);

    for (uint32_t i = 0; i < frames; ++i)
        for (double v : { left[i], right[i] })
        {
            const double clipped = std::max (-1.0, std::min (1.0, v));
            const int32_t s = (int32_t) std::lround (clipped * 8388607.0);
            f.put ((char) (s & 0xff));
            f.put ((char) ((s >> 8) & 0xff));
            f.put ((char) ((s >> 16) & 0xff));
        }

    return (bool) f;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: zev_irgen <output folder>\n");
        return 2;
    }

    const std::string folder = argv[1];

    for (const auto& room : kRooms)
    {
        const auto l = synthesiseChannel (room, -room.micSpacing * 0.5, room.seed);
        const auto r = synthesiseChannel (room, room.micSpacing * 0.5, room.seed ^ 0x9e3779b97f4a7c15ull);
        const double tail = tailScale (room, l, r);
        auto left = mix (l, tail, room.frames);
        auto right = mix (r, tail, room.frames);

        double peak = 0.0;

        for (size_t i = 0; i < left.size(); ++i)
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });

        // Peak at -1 dBFS.
        const double scale = peak > 0.0 ? 0.891 / peak : 1.0;

        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] *= scale;
            right[i] *= scale;
        }

        if (! writeWav (folder + "/" + room.file, left, right))
        {
            std::fprintf (stderr, "zev_irgen: cannot write %s/%s\n", folder.c_str(), room.file);
            return 1;
        }
    }

    return 0;
}
