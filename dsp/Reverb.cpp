/*
 * Convolves the input with one of five impulse responses, shaped by size, predelay and two shelf
 * filters. Setters store atomics and request a worker job; the job compares them with the settings
 * last applied, reshapes the row and posts a new engine to a mailbox. The audio thread picks that
 * engine up at the start of a block, crossfades from the old one and hands the old one back to the
 * worker. The worker's lock guards the rows and the shaping state, and prepare must not overlap
 * with audio because it swaps engines directly.
 */
#include "dsp/Reverb.h"

#include "platform/System.h"

#include <cmath>

namespace
{
    // Linear gains of 6, 12, 11, 10 and 0 dB, indexed by row.
    constexpr float kRowGains[KQIRReverb::kNumRows] = { 1.9952623f, 3.9810717f, 3.5481339f, 3.1622777f, 1.0f };

    // A logger someone installed (a test) hears every line; standard output only the asked-for ones.
    void log (const juce::String& s)
    {
        if (juce::Logger::getCurrentLogger() != nullptr || zev::platform::diagnosticsEnabled())
            juce::Logger::writeToLog (s);
    }
}

KQIRReverb::KQIRReverb (KQFxWorker& w) : worker (w), job (w, [this] { shape(); })
{
    for (int r = 0; r < 4; ++r)
    {
        const auto image = getBuiltInImpulseResponse (r);
        rows[(size_t) r] = std::make_unique<KQImpulseResponse> (image.data, image.size, kHeadroom);
    }

    maxBlockSize.store (512);
    // A rate of 0 cannot match the one passed to prepare, so its early return is not taken and the
    // first engine gets built.
    currentRate.store (0.0);
    prepare (44100.0, 512);
}

KQIRReverb::~KQIRReverb()
{
    // The job's callback uses this object, so it is detached before the engines are deleted.
    job.detach();
    delete current;
    delete previous;
}

int KQIRReverb::predelaySamplesFor (int ms, double rate) noexcept
{
    // The step through float is part of the result: 20 ms becomes a value just under 0.02, so at
    // 44100 Hz n is 881.99998 and the cast gives 881. Anything below one sample or not finite
    // gives 0.
    const float seconds = (float) ((double) ms * 0.001);
    const double n = (double) seconds * rate;
    return n < 1.0 || ! std::isfinite (n) ? 0 : (int) juce::jmin (n, 1.0e8);
}

bool KQIRReverb::rowExists (int r) const noexcept
{
    return r >= 0 && r < kNumRows && rows[(size_t) r] != nullptr && rows[(size_t) r]->isValid();
}

//==============================================================================
// Preparation

void KQIRReverb::prepare (double rate, int blockSize)
{
    if (rate == currentRate.load() && blockSize <= maxBlockSize.load())
        return;

    blockSize = juce::jmax (1, blockSize);
    wetBuffer.setSize (2, blockSize);
    maxBlockSize.store (blockSize);
    log ("prepare to play, sample rate:" + juce::String (rate) + ", max Samples per block:" + juce::String (blockSize));
    setSampleRate (rate);
}

void KQIRReverb::setSampleRate (double rate)
{
    // Written as a negated comparison so that NaN is rejected too.
    if (! (rate >= 20.0) || ! std::isfinite (rate))
        return;

    const std::lock_guard<std::recursive_mutex> g (worker.getLock());

    const int block = maxBlockSize.load();

    if (wetBuffer.getNumSamples() < block)
        wetBuffer.setSize (2, block);

    crossfadeGains.setSize (1, block);
    previousOutput.setSize (2, block);
    // A 50 ms ramp, about 2205 steps at 44100 Hz. Its value is the weight of the old engine, and
    // setting current and target together leaves it at rest.
    crossfade.reset (rate, 0.05);
    crossfade.setCurrentAndTargetValue (1.0f);

    fade.setSampleRate ((float) rate);
    fade.position = -1;
    currentRate.store (rate);
    shapingRate = rate;

    // Audio does not run: the new engine goes in at once, from the last response when the row is missing.
    auto engine = shapeNow (true);
    // An engine still in the mailbox was built for the earlier rate or settings, so it is dropped
    // rather than allowed to replace the one made here.
    pendingEngine.clear();

    if (engine == nullptr)
        engine = makeEngine (lastResponse, lastResponseRate, rate);

    delete previous;
    previous = nullptr;
    delete current;
    current = engine.release();
    prepared.store (true);
}

//==============================================================================
// Settings

void KQIRReverb::setEnabled (bool on) noexcept
{
    // exchange lets only a real change through, so switching off twice does not restart the
    // fade-out.
    if (enabled.exchange (on) == on)
        return;

    if (on)
        resetConvolution();
    else
        startFadeOut();
}

void KQIRReverb::setBassEnabled (bool on) noexcept
{
    if (bassOn.exchange (on) != on)
        job.requestRun();
}

void KQIRReverb::setTrebleEnabled (bool on) noexcept
{
    if (trebleOn.exchange (on) != on)
        job.requestRun();
}

void KQIRReverb::setIrRow (int r) noexcept
{
    if (r < 0 || r >= kNumRows || row.exchange (r) == r)
        return;

    job.requestRun();
}

void KQIRReverb::setSize (int s) noexcept
{
    if (size.exchange (juce::jlimit (1, 150, s)) != s)
        job.requestRun();
}

void KQIRReverb::setPredelayMs (int ms) noexcept
{
    if (predelayMs.exchange (juce::jlimit (0, 10000, ms)) != ms)
        job.requestRun();
}

void KQIRReverb::setBassGainDb (float db) noexcept
{
    db = juce::jlimit (-48.0f, 48.0f, db);

    // The clamp turns infinities into 48 or -48 but passes NaN, which isfinite drops here. The
    // change is measured from the last stored gain, so a slow drift in tiny steps still registers
    // once it adds up to 0.001 dB.
    if (std::isfinite (db) && std::abs (db - bassGainDb.load()) >= 0.001f)
    {
        bassGainDb.store (db);
        job.requestRun();
    }
}

void KQIRReverb::setTrebleGainDb (float db) noexcept
{
    db = juce::jlimit (-48.0f, 48.0f, db);

    if (std::isfinite (db) && std::abs (db - trebleGainDb.load()) >= 0.001f)
    {
        trebleGainDb.store (db);
        job.requestRun();
    }
}

void KQIRReverb::setSendDb (float db) noexcept
{
    // No job is needed for the send level: updateWetGain reads it on the audio thread at the next
    // block.
    if (! sendLocked.load() && std::isfinite (db))
        sendDb.store (juce::jmin (db, 24.0f));
}

//==============================================================================
// Worker

std::unique_ptr<KQIRReverb::Engine> KQIRReverb::shapeNow (bool force)
{
    // The settings are read once into locals, so what is applied and what is recorded agree even
    // if a setter runs meanwhile; that setter's change shows up as a difference in the next run.
    const double rate = shapingRate;
    const int r = row.load();
    const int s = size.load();
    const int ps = predelaySamplesFor (predelayMs.load(), rate);
    const bool bOn = bassOn.load(), tOn = trebleOn.load();
    const float bDb = bassGainDb.load(), tDb = trebleGainDb.load();
    const int reloads = reloadRequests.load();

    const bool bassGainChanged = force || std::abs (bDb - applied.bassDb) >= 0.001f;
    const bool trebleGainChanged = force || std::abs (tDb - applied.trebleDb) >= 0.001f;

    // The filters are set up even while their shelf is off. The new gain is recorded as applied
    // below, so a later switch-on would otherwise use old coefficients.
    if (bassGainChanged)
        bassFilter.setup (biquadLowShelf, (float) rate, 160.0f, 0.5f, bDb);

    if (trebleGainChanged)
        trebleFilter.setup (biquadHighShelf, (float) rate, 5000.0f, 0.5f, tDb);

    bool changed = false;
    auto* ir = rowExists (r) ? rows[(size_t) r].get() : nullptr;

    if (force || reloads != applied.reloads)
    {
        if (ir != nullptr)
        {
            ir->predelay = ps;
            ir->setSize (s);
            ir->update (bassFilter, bOn, trebleFilter, tOn);
            changed = true;
        }
    }
    else if (r != applied.row)
    {
        if (ir != nullptr)
        {
            // The applied settings describe the row played before, not this one, so size, predelay
            // and shelves are all set again instead of compared.
            ir->clearApplied();
            ir->predelay = ps;
            ir->setSize (s);
            ir->update (bassFilter, bOn, trebleFilter, tOn);
            changed = true;
        }
    }
    else if (ir != nullptr)
    {
        if (s != applied.size)
        {
            ir->setSize (s);

            if (bOn || tOn)
                ir->update (bassFilter, bOn, trebleFilter, tOn);

            changed = true;
        }

        if (ps != applied.predelaySamples)
        {
            // Predelay leaves the shaped samples alone; it only moves the point where handOver
            // starts copying.
            ir->predelay = ps;
            changed = true;
        }

        if (bOn != applied.bassOn || tOn != applied.trebleOn)
        {
            ir->update (bassFilter, bOn, trebleFilter, tOn);
            changed = true;
        }

        // A gain change on a shelf that is off is inaudible, so it does not cause a new engine and
        // a crossfade.
        if (bassGainChanged && bOn)
        {
            ir->refreshShelf (bassFilter, trebleFilter, true);
            changed = true;
        }

        if (trebleGainChanged && tOn)
        {
            ir->refreshShelf (bassFilter, trebleFilter, false);
            changed = true;
        }
    }

    // Recorded even when the row does not exist. A row filled later is therefore shaped only after
    // a setting changes, reloadRequests moves or force is set.
    applied = { r, s, ps, reloads, bOn, tOn, bDb, tDb };
    return changed ? handOver (r) : nullptr;
}

std::unique_ptr<KQIRReverb::Engine> KQIRReverb::handOver (int r)
{
    if (! rowExists (r))
        return nullptr;

    const auto& ir = *rows[(size_t) r];
    const auto& buffer = ir.current();
    // Predelay is made by keeping part of the headroom in front of the response. With 48000
    // samples of headroom and a predelay of 960, copying starts at 47040. A predelay longer than
    // the headroom is held to the headroom.
    const int offset = juce::jmax (0, ir.getHeadroom() - ir.predelay);
    const int n = buffer.getNumSamples() - offset;

    if (n < 1)
        return nullptr;

    lastResponse.setSize (2, n);

    for (int c = 0; c < 2; ++c)
        lastResponse.copyFrom (c, 0, buffer, c, offset, n);

    lastResponseRate = ir.getSampleRate();
    log ("load ir:" + juce::String (r) + ", predelay samples:" + juce::String (ir.predelay));
    return makeEngine (lastResponse, lastResponseRate, shapingRate);
}

std::unique_ptr<KQIRReverb::Engine> KQIRReverb::makeEngine (const juce::AudioBuffer<float>& response, double responseRate,
                                                           double rate)
{
    // Two channels at most; nothing at all plays as a single unit impulse.
    const int channels = juce::jmin (2, response.getNumChannels());
    juce::AudioBuffer<float> h;

    if (channels < 1 || response.getNumSamples() < 1)
    {
        h.setSize (1, 1);
        h.setSample (0, 0, 1.0f);
    }
    else if (responseRate == rate || ! (responseRate > 0.0) || ! (rate > 0.0))
    {
        h.setSize (channels, response.getNumSamples());

        for (int c = 0; c < channels; ++c)
            h.copyFrom (c, 0, response, c, 0, response.getNumSamples());
    }
    else
    {
        juce::AudioBuffer<float> original (channels, response.getNumSamples());

        for (int c = 0; c < channels; ++c)
            original.copyFrom (c, 0, response, c, 0, response.getNumSamples());

        // Input samples per output sample. A 48000 Hz response played at 44100 Hz has a factor of
        // 1.088, so 48000 samples become 44100.
        const double factor = responseRate / rate;
        juce::MemoryAudioSource source (original, false);
        juce::ResamplingAudioSource resampler (&source, false, channels);
        const int size = juce::roundToInt (juce::jmax (1.0, original.getNumSamples() / factor));
        resampler.setResamplingRatio (factor);
        resampler.prepareToPlay (size, responseRate);
        h.setSize (channels, size);
        resampler.getNextAudioBlock ({ &h, 0, size });
    }

    // Normalised by the louder channel's energy, to the level JUCE's convolution gives a response.
    float energy = 0.0f;

    for (int c = 0; c < h.getNumChannels(); ++c)
    {
        float e = 0.0f;
        const float* x = h.getReadPointer (c);

        for (int i = 0; i < h.getNumSamples(); ++i)
            e += x[i] * x[i];

        energy = juce::jmax (energy, e);
    }

    // Scales the louder channel to an energy of 1/64: an energy of 4 gives a gain of 0.0625. One
    // gain for both channels keeps their balance, and a nearly silent response is left alone to
    // avoid a huge gain.
    h.applyGain (energy < 1.0e-8f ? 1.0f : 0.125f / std::sqrt (energy));

    auto engine = std::make_unique<Engine>();

    // A mono response feeds both convolvers, which still run separately for left and right.
    for (int c = 0; c < 2; ++c)
        engine->channels[(size_t) c] = std::make_unique<KQPartitionedConvolution> (
            h.getReadPointer (juce::jmin (c, h.getNumChannels() - 1)), h.getNumSamples());

    return engine;
}

void KQIRReverb::Engine::reset() noexcept
{
    for (auto& c : channels)
        c->reset();
}

void KQIRReverb::Engine::process (const juce::dsp::AudioBlock<const float>& in, juce::dsp::AudioBlock<float>& out) noexcept
{
    const auto n = (int) juce::jmin (in.getNumSamples(), out.getNumSamples());
    const auto c = juce::jmin (in.getNumChannels(), out.getNumChannels(), (size_t) 2);

    for (size_t ch = 0; ch < c; ++ch)
        channels[ch]->process (in.getChannelPointer (ch), out.getChannelPointer (ch), n);
}

void KQIRReverb::shape()
{
    if (! prepared.load())
        return;

    if (auto engine = shapeNow (false))
        pendingEngine.post (std::move (engine));
}

//==============================================================================
// User file

void KQIRReverb::setUserIrPath (const juce::String& path)
{
    {
        // The inner scope releases pathLock before loadIrFile takes it again; std::mutex is not
        // recursive, so holding it across the call would deadlock.
        const std::lock_guard<std::mutex> g (pathLock);
        userPath = path;
    }

    loadIrFile();
}

bool KQIRReverb::loadIrFile()
{
    juce::String path;

    {
        const std::lock_guard<std::mutex> g (pathLock);
        path = userPath;
    }

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);

    if (! file.existsAsFile())
        return false;

    {
        const std::lock_guard<std::recursive_mutex> g (worker.getLock());

        // The comparison is by path only, so a file whose contents changed under the same path is
        // not read again.
        if (rows[4] != nullptr && rows[4]->getPath() == file.getFullPathName())
            return true;
    }

    // Read without holding the lock: the worker keeps shaping meanwhile.
    auto ir = std::make_unique<KQImpulseResponse> (file, kHeadroom);

    if (! ir->isValid())
    {
        log ("load ir: not a usable WAV file: " + path);
        return false;
    }

    const std::lock_guard<std::recursive_mutex> g (worker.getLock());
    // Swapped under the lock because shapeNow works through a raw pointer to the row. A file that
    // failed to load never gets here, so the earlier row stays.
    rows[4] = std::move (ir);
    return true;
}

bool KQIRReverb::getIrBuffer (int r, juce::AudioBuffer<float>& out, double& rate)
{
    const std::lock_guard<std::recursive_mutex> g (worker.getLock());

    if (! rowExists (r))
        return false;

    const auto& ir = *rows[(size_t) r];
    const auto& buffer = ir.current();
    out.setSize (2, ir.getLength());

    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, 0, buffer, c, ir.getHeadroom(), ir.getLength());

    rate = ir.getSampleRate();
    return true;
}

int KQIRReverb::getNumRows()
{
    const std::lock_guard<std::recursive_mutex> g (worker.getLock());
    int n = 0;

    for (auto& r : rows)
        n += r != nullptr ? 1 : 0;

    return n;
}

//==============================================================================
// Audio

void KQIRReverb::updateWetGain() noexcept
{
    const float v = volumeDb.load (std::memory_order_relaxed);
    const float s = sendDb.load (std::memory_order_relaxed);
    const int r = row.load (std::memory_order_relaxed);

    if (v == appliedVolume && s == appliedSend && r == appliedGainRow)
        return;

    appliedVolume = v;
    appliedSend = s;
    appliedGainRow = r;
    const float level = v + s;
    // Levels of -100 dB or less become true silence. Volume 0 and send -6 give 0.501, and row 0
    // multiplies that by 1.995, so the wet gain is about 1.
    const float g = level > -100.0f ? std::pow (10.0f, level / 20.0f) : 0.0f;
    wetGain = r >= 0 && r < 4 ? g * kRowGains[r] : g;
}

void KQIRReverb::process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
{
    const int channels = (int) juce::jmin (input.getNumChannels(), output.getNumChannels(), (size_t) 2);
    const int n = (int) juce::jmin (input.getNumSamples(), output.getNumSamples());

    if (channels < 1 || n < 1)
        return;

    if (resetRequested.exchange (false, std::memory_order_acq_rel))
    {
        // Only the engine playing stays, cleared; one fading out goes.
        crossfade.setCurrentAndTargetValue (1.0f);

        if (current != nullptr)
            current->reset();
    }

    // Runs after the reset step, which ends a crossfade, and before the install, which needs
    // previous to be null. If the worker does not take the engine, the pointer is kept and offered
    // again at the next block, so nothing is deleted on the audio thread.
    if (previous != nullptr && ! crossfade.isSmoothing() && worker.retire (previous))
        previous = nullptr;

    installPendingEngine();

    if (fadeRequested.exchange (false, std::memory_order_acq_rel))
        fade.position = 0;

    updateWetGain();
    // The scratch buffers hold maxBlockSize samples, so longer input is cut up: 1200 samples at a
    // limit of 512 run as 512, 512 and 176. prepare keeps the limit at 1 or more, so the loop
    // advances.
    const int maxBlock = juce::jmin (wetBuffer.getNumSamples(), maxBlockSize.load (std::memory_order_relaxed));

    for (int start = 0; start < n; start += maxBlock)
    {
        const int k = juce::jmin (maxBlock, n - start);
        const auto in = input.getSubsetChannelBlock (0, (size_t) channels).getSubBlock ((size_t) start, (size_t) k);
        auto out = output.getSubsetChannelBlock (0, (size_t) channels).getSubBlock ((size_t) start, (size_t) k);
        processPiece (in, out);
    }
}

void KQIRReverb::processPiece (const juce::dsp::AudioBlock<const float>& in, juce::dsp::AudioBlock<float>& out) noexcept
{
    const int channels = (int) in.getNumChannels();
    const int n = (int) in.getNumSamples();

    // The gain is applied before the convolution, so a level change affects new input while the
    // tail already ringing keeps its old level.
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::multiply (wetBuffer.getWritePointer (c), in.getChannelPointer ((size_t) c), wetGain, n);

    juce::dsp::AudioBlock<float> wet (wetBuffer);
    const juce::dsp::AudioBlock<const float> wetIn (wet.getSubsetChannelBlock (0, (size_t) channels).getSubBlock (0, (size_t) n));
    convolve (wetIn, out);

    if (fade.position >= 0)
    {
        if (channels >= 2)
            fade.process (out);
        else
            fade.processMono (out);
    }

    if (metersActive.load (std::memory_order_relaxed))
    {
        const juce::dsp::AudioBlock<const float> o (out);

        if (channels >= 2)
            meters.feedStereo (in, o);
        else
            meters.feedMono (in, o);
    }
}

void KQIRReverb::installPendingEngine() noexcept
{
    // One crossfade at a time; the newest response waits in the mailbox meanwhile.
    if (previous != nullptr || ! pendingEngine.hasItem() || ! worker.canRetire())
        return;

    // The displaced engine becomes previous and keeps playing at full weight while the ramp runs
    // from 1 to 0. With nothing playing before, the new engine starts without a fade.
    if (auto* e = pendingEngine.take())
    {
        previous = current;
        current = e;

        if (previous != nullptr)
        {
            crossfade.setCurrentAndTargetValue (1.0f);
            crossfade.setTargetValue (0.0f);
        }
    }
}

void KQIRReverb::convolve (const juce::dsp::AudioBlock<const float>& in, juce::dsp::AudioBlock<float>& out) noexcept
{
    if (current == nullptr)
    {
        out.clear();
        return;
    }

    // Once the ramp has ended, previous may still be waiting for the worker, but it is no longer
    // heard or computed.
    if (previous == nullptr || ! crossfade.isSmoothing())
    {
        current->process (in, out);
        return;
    }

    // The old response fades out as the new one fades in.
    const int n = (int) juce::jmin (in.getNumSamples(), out.getNumSamples(), (size_t) crossfadeGains.getNumSamples());
    const auto channels = juce::jmin (in.getNumChannels(), out.getNumChannels(), (size_t) 2);
    float* g = crossfadeGains.getWritePointer (0);

    // Each getNextValue call advances the ramp, so the gains are drawn once and shared by both
    // channels; drawing them per channel would run the fade twice as fast in stereo.
    for (int i = 0; i < n; ++i)
        g[i] = crossfade.getNextValue();

    auto old = juce::dsp::AudioBlock<float> (previousOutput).getSubsetChannelBlock (0, channels).getSubBlock (0, (size_t) n);
    previous->process (in, old);
    current->process (in, out);

    for (size_t c = 0; c < channels; ++c)
    {
        float* o = out.getChannelPointer (c);
        const float* p = old.getChannelPointer (c);

        // The weights add up to one: at g = 0.25 the output is three quarters new and one quarter
        // old.
        for (int i = 0; i < n; ++i)
            o[i] = o[i] * (1.0f - g[i]) + p[i] * g[i];
    }
}
