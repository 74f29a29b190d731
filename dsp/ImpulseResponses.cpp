/*
 * Decodes a WAV response into one buffer that stays unchanged, and derives the size envelope and
 * the two shelves from it in further buffers. Each shelf reads the other shelf's output when that
 * one is applied, otherwise the base, and current() picks the buffer holding the applied steps.
 * The flags bassApplied and trebleApplied, with order, record which buffers count and which shelf
 * ran last, so update and refreshShelf can often do with one filter pass. A failed load leaves the
 * length at zero, and the shaping passes then return at once.
 */
#include "dsp/ImpulseResponses.h"

#include "ZevIrData.h"

#include <cmath>

KQBuiltInImpulseResponse getBuiltInImpulseResponse (int row) noexcept
{
    switch (row)
    {
        case 0: return { ZevIrData::Room_wav, (size_t) ZevIrData::Room_wavSize, "Room" };
        case 1: return { ZevIrData::SmallHall_wav, (size_t) ZevIrData::SmallHall_wavSize, "Small Hall" };
        case 2: return { ZevIrData::Hall_wav, (size_t) ZevIrData::Hall_wavSize, "Hall" };
        case 3: return { ZevIrData::LargeHall_wav, (size_t) ZevIrData::LargeHall_wavSize, "Large Hall" };
        default: return {};
    }
}

//==============================================================================
KQImpulseResponse::KQImpulseResponse (const juce::File& file, int h) : headroom (h)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return;

    path = file.getFullPathName();
    juce::WavAudioFormat wav;
    // The reader takes over the stream; the true argument has the stream deleted when no reader
    // can be made, so release() leaks nothing.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    read (reader.get(), true);
}

KQImpulseResponse::KQImpulseResponse (const void* data, size_t bytes, int h) : headroom (h)
{
    if (data == nullptr || bytes == 0)
        return;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (data, bytes, false), true));
    read (reader.get(), false);
}

void KQImpulseResponse::read (juce::AudioFormatReader* reader, bool isUserFile)
{
    if (reader == nullptr)
        return;

    // The range test below is negated so that a NaN rate fails it too. At 48000 Hz a user file may
    // hold 1440000 frames; at 192000 Hz the 30 s limit would allow 5760000, so kMaxFrames
    // (4194304) decides.
    const double rate = reader->sampleRate;
    const auto frames = reader->lengthInSamples;

    // A header may claim anything: cap the length before allocating for it.
    if (! (rate >= 8000.0 && rate <= 384000.0) || reader->numChannels < 1 || frames < 1 || frames > kMaxFrames
        || (isUserFile && (double) frames > kMaxUserSeconds * rate))
        return;

    const int n = (int) frames;
    const int total = headroom + n;

    try
    {
        loaded.setSize (2, total);
        loaded.clear();

        // Samples land behind the headroom zeros, and a mono file fills both channels.
        if (! reader->read (&loaded, headroom, n, 0, true, true))
        {
            loaded.setSize (0, 0);
            return;
        }

        // Only the headroom needs zeros, because runShelf and runSize write every sample after it.
        for (auto* b : { &bassShaped, &trebleShaped, &sized })
        {
            b->setSize (2, total);
            b->clear (0, headroom);
        }
    }
    catch (const std::bad_alloc&)
    {
        for (auto* b : { &loaded, &bassShaped, &trebleShaped, &sized })
            b->setSize (0, 0);

        return;
    }

    sampleRate = rate;
    // isValid() tests this value, so it is set only once all the buffers exist.
    length = n;
}

//==============================================================================
const juce::AudioBuffer<float>& KQImpulseResponse::base() const noexcept
{
    return size == 100 ? loaded : sized;
}

const juce::AudioBuffer<float>& KQImpulseResponse::current() const noexcept
{
    // With both shelves on, the one that ran last holds the combined result: order 2 means bass
    // ran last, 3 means treble did.
    if (bassApplied && trebleApplied)
        return order == 2 ? bassShaped : trebleShaped;

    if (bassApplied)
        return bassShaped;

    if (trebleApplied)
        return trebleShaped;

    return base();
}

const juce::AudioBuffer<float>& KQImpulseResponse::sourceFor (bool bassShelf) const noexcept
{
    if (bassShelf)
        return trebleApplied ? trebleShaped : base();

    return bassApplied ? bassShaped : base();
}

void KQImpulseResponse::runShelf (BiquadFilter& filter, bool bassShelf)
{
    if (! isValid())
        return;

    // The source is never the target buffer, so a shelf can be run again without filtering its own
    // earlier output.
    const auto& source = sourceFor (bassShelf);
    auto& target = bassShelf ? bassShaped : trebleShaped;
    const float* in[2] = { source.getReadPointer (0, headroom), source.getReadPointer (1, headroom) };
    float* out[2] = { target.getWritePointer (0, headroom), target.getWritePointer (1, headroom) };
    juce::dsp::AudioBlock<const float> inBlock (in, 2, (size_t) length);
    juce::dsp::AudioBlock<float> outBlock (out, 2, (size_t) length);
    // Filter state left from an earlier run would otherwise colour the start of this response.
    filter.reset();
    filter.processContext (juce::dsp::ProcessContextNonReplacing<float> (inBlock, outBlock));

    if (bassShelf)
        bassApplied = true;
    else
        trebleApplied = true;
}

// Scales the decoded samples by a gain that starts at 1, always from the loaded buffer so that
// repeated changes do not add up. Size 150 ends at +12 dB and 125 at a gain of about 2.49; size 90
// ends at about 0.63 and 75 at -24 dB.
void KQImpulseResponse::runSize()
{
    if (! isValid())
        return;

    const int n = length;
    const int s = size;
    const double gMax = std::pow (10.0, 12.0 / 20.0);
    const double gMin = std::pow (10.0, -24.0 / 20.0);
    const double last = (double) juce::jmax (1, n - 1);
    int fadeEnd = 0;

    if (s < 75)
    {
        // Below 75 the ramp to -24 dB gets shorter and the rest stays at that level: size 30 ramps
        // over about 43 % of the response, size 0 over 5 %.
        fadeEnd = (int) (((double) s * 0.95 / 75.0 + 0.05) * (double) n);

        if (fadeEnd < 3)
            fadeEnd = 2;

        fadeEnd = juce::jmin (fadeEnd, n - 1);
    }

    for (int c = 0; c < 2; ++c)
    {
        const float* x = loaded.getReadPointer (c, headroom);
        float* y = sized.getWritePointer (c, headroom);

        for (int i = 0; i < n; ++i)
        {
            double g = 1.0;

            if (s > 100)
                g = 1.0 + (double) i * (double) (s - 100) * (gMax - 1.0) / 50.0 / last;
            else if (s >= 75 && s < 100)
                g = 1.0 + (double) i * (double) (100 - s) * (gMin - 1.0) / 25.0 / last;
            else if (s < 75)
                g = i < fadeEnd ? 1.0 + (double) i * (gMin - 1.0) / (double) juce::jmax (1, fadeEnd - 1) : gMin;

            y[i] = (float) ((double) x[i] * g);
        }
    }
}

void KQImpulseResponse::setSize (int s)
{
    // The shelf buffers are not touched here; they keep the former envelope until their shelf runs
    // again.
    size = s;
    runSize();
}

void KQImpulseResponse::update (BiquadFilter& bass, bool bassOn, BiquadFilter& treble, bool trebleOn)
{
    const bool a = bassApplied, b = trebleApplied;

    if (! a && ! b)
    {
        if (bassOn && trebleOn)
        {
            runShelf (bass, true);
            runShelf (treble, false);
            order = 3;
        }
        else if (bassOn)
            runShelf (bass, true);
        else if (trebleOn)
            runShelf (treble, false);
    }
    else if (a && ! b)
    {
        if (bassOn && trebleOn)
        {
            runShelf (treble, false);
            order = 3;
        }
        else if (bassOn)
            runShelf (bass, true);
        else if (trebleOn)
        {
            // The flag has to fall first, or the treble shelf would take the bass-shaped buffer as
            // its source.
            bassApplied = false;
            runShelf (treble, false);
        }
        else
            bassApplied = false;
    }
    else if (! a && b)
    {
        if (bassOn && trebleOn)
        {
            runShelf (bass, true);
            order = 2;
        }
        else if (bassOn)
        {
            trebleApplied = false;
            runShelf (bass, true);
        }
        else if (trebleOn)
            runShelf (treble, false);
        else
            trebleApplied = false;
    }
    else
    {
        if (bassOn && trebleOn)
        {
            // With both flags down the bass shelf starts from the base again; otherwise it would
            // read the treble buffer, which may already contain bass shaping.
            bassApplied = trebleApplied = false;
            runShelf (bass, true);
            runShelf (treble, false);
            order = 3;
        }
        else if (bassOn)
        {
            // If bass ran last, its buffer also contains the treble shelf and must be made again
            // from the base. If it ran first, its buffer holds bass alone and can be used as it
            // is.
            const bool bassWasLast = order == 2;
            trebleApplied = false;

            if (bassWasLast)
                runShelf (bass, true);
        }
        else if (trebleOn)
        {
            const bool trebleWasLast = order == 3;
            bassApplied = false;

            if (trebleWasLast)
                runShelf (treble, false);
        }
        else
            bassApplied = trebleApplied = false;
    }
}

void KQImpulseResponse::refreshShelf (BiquadFilter& bass, BiquadFilter& treble, bool bassChanged)
{
    const bool thisApplied = bassChanged ? bassApplied : trebleApplied;
    const bool otherApplied = bassChanged ? trebleApplied : bassApplied;

    if (! thisApplied)
        return;

    if (! otherApplied)
    {
        runShelf (bassChanged ? bass : treble, bassChanged);
        return;
    }

    const bool thisWasLast = bassChanged ? order == 2 : order == 3;

    if (thisWasLast)
    {
        runShelf (bassChanged ? bass : treble, bassChanged);
        return;
    }

    // The changed shelf lies underneath the other, so both are rebuilt with the changed one on
    // top. With order 3 a first bass change costs two passes and leaves order 2; the next bass
    // change then needs only one.
    bassApplied = trebleApplied = false;

    if (bassChanged)
    {
        runShelf (treble, false);
        runShelf (bass, true);
        order = 2;
    }
    else
    {
        runShelf (bass, true);
        runShelf (treble, false);
        order = 3;
    }
}
