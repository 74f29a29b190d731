// srcrender <hostRate> --engine-rate            prints the engine rate chosen for that host rate
// srcrender <hostRate> <in.f32> <out.f32>       converts mono 32-bit float samples at the engine
//                                               rate to the host rate (stereo path, channel 0)

#include "dsp/RateConverter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    // Stands in for the synth engine and plays the loaded samples back in order. Each channel gets
    // the same sample, so channel 0 of the stereo result is the conversion of the mono input. The
    // rate and clock calls do nothing because the input is already at the engine rate.
    struct FileEngine : KQRenderEngine
    {
        void setSampleRate (float) override {}
        void setRateRatio (float) override {}
        void scaleEventOffsets() override {}
        void advanceSampleClock (int) override {}

        void renderBlock (float* const* channels, int numChannels, int numSamples) override
        {
            for (int i = 0; i < numSamples; ++i)
            {
                // Past the end of the input the engine gives silence, so the converter may ask for
                // more samples than the file holds.
                const float v = read < input.size() ? input[read] : 0.0f;
                ++read;

                for (int c = 0; c < numChannels; ++c)
                    channels[c][i] = v;
            }
        }

        std::vector<float> input;
        size_t read = 0;
    };
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: srcrender <hostRate> --engine-rate | <in.f32> <out.f32>\n");
        return 2;
    }

    const int hostRate = std::atoi (argv[1]);
    FileEngine engine;
    KQRateConverter converter (hostRate, engine);

    if (std::strcmp (argv[2], "--engine-rate") == 0)
    {
        std::printf ("%d %d\n", converter.getEngineRate(), converter.getChain().getHostRate());
        return 0;
    }

    if (argc < 4)
        return 2;

    FILE* in = std::fopen (argv[2], "rb");
    if (in == nullptr)
        return 1;

    float chunk[4096];
    size_t got;
    while ((got = std::fread (chunk, sizeof (float), 4096, in)) > 0)
        engine.input.insert (engine.input.end(), chunk, chunk + got);
    std::fclose (in);

    // The output lasts as long as the input, with a part frame dropped. For example, 24000 samples
    // at an engine rate of 48000 are 0.5 s, which makes 48000 frames at a host rate of 96000.
    const double seconds = (double) engine.input.size() / converter.getEngineRate();
    const int total = (int) (seconds * converter.getChain().getHostRate());
    FILE* out = std::fopen (argv[3], "wb");
    if (out == nullptr)
        return 1;

    juce::AudioBuffer<float> buffer (2, 512);
    for (int done = 0; done < total; done += 512)
    {
        const int n = std::min (512, total - done);
        // The last block may be short: a total of 1000 frames runs as 512 and then 488. The final
        // argument keeps the storage already allocated when the size shrinks.
        buffer.setSize (2, n, false, false, true);
        converter.process (buffer);
        std::fwrite (buffer.getReadPointer (0), sizeof (float), (size_t) n, out);
    }

    std::fclose (out);
    return 0;
}
