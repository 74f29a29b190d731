#pragma once

// Sample voices: one voice plays one sample region at a pitch, shaped by its amplitude envelope and its
// vibrato and tremolo unit. KQVoice holds everything common; KQMemoryVoice reads regions held wholly in
// memory, KQDSVoice streams them from disk. The audio module owns the voices, starts them with a region and
// a KQVoiceStartInfo, asks each active voice for its frames (one at a time, or a run of frames when nothing
// between them can change what the voices play) and hears through KQVoice::Listener when a voice ends.
//
// Threads: everything runs on the audio thread except refillStep and closeFinishedRegions (disk thread).
// The voices never allocate, lock or wait while playing; the only file operation on the audio thread is
// opening the region's compact file at note start (a use count after the first open).

#include "dsp/Biquad.h"
#include "dsp/DspFilter.h"
#include "engine/Modulator.h"
#include "engine/SampleRegion.h"
#include "engine/VoiceEnvelope.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

class KQVoice;
class KQDiskStreamControl;

/** A note's start record, filled by the audio module and the configurator and copied into the voice. */
struct KQVoiceStartInfo
{
    std::int32_t note = -1;
    /** 0..127 when handed over; the voice replaces it by the velocity gain of the instrument's table. */
    float velocity = 0.0f;
    float constant75 = 75.0f;
    /** Semitones; part of the voice's identity for releases. */
    std::int32_t transpose = 0;
    /** The instrument's pitch bend applies (the event's holdA). */
    bool bendable = false;
    bool auxiliaryBus = false;
    /** The vibrato controller applies (the event's holdB). */
    bool pitched = false;
    /** Takes part in sustained and forced releases. */
    bool sustainable = true;
    /** Plays the sample once, ignoring its loop: nothing will release the note. */
    bool oneShot = false;
    float gain = 1.0f;
    float unset1 = -1.0f, unset2 = -1.0f;
    /** Frames; a negative value delays the sound by that many output frames. */
    double startPosition = 0.0;
    /** Set by a note off after a slide: the release starts when the pitch ramp reaches its target. */
    bool held = false;
    /** A start split by streaming blocks: the block of the start and its first frame (startBlock x block
        frames); startPosition then counts from that frame. */
    std::int32_t startBlock = 0;
    std::int64_t startOffset = 0;
    /** The first slide value of the event; -1 when unset. */
    float slideStart = -1.0f;
    float extraGain = 1.0f;
    /** Filled by the voice at start: the position at which a non-looping sample ends, and the position
        from which a streaming voice must stream. */
    std::int64_t endPosition = 0;
    std::int64_t preloadEnd = 0;
};

/** The configurator's per-voice hooks (its names). KQConfigurator derives from this. Audio thread. */
class KQVoiceHooks
{
public:
    virtual ~KQVoiceHooks() = default;
    /** Scales one frame of the voice's sample data in place by a gain chosen from the region's group. */
    virtual void applyGroupGain (float& left, float& right, const KQSampleRegion& region, KQVoice& voice) = 0;
    /** What applyGroupGain does with a region's frames. */
    enum class GroupGain
    {
        unity,      // leaves them as they are: the voices need not call it
        ownState,   // a gain that depends only on the region and the voice
        shared      // also uses state that every voice's call changes (a smoother each call advances), so
                    // the voices' frames must reach it in step
    };
    /** The kind of applyGroupGain for a region: `shared`, which is always right, unless the configurator
        knows better; lets the voices skip the call, or render a run of frames each. A voice asks once per
        note and configurator, so the answer for a region must not change while the configurator is in use.
        Audio thread; no allocation. */
    virtual GroupGain groupGainOf (const KQSampleRegion&) const noexcept { return GroupGain::shared; }
    /** True with the factor applyGroupGain scales the voice's frames by now and, while no transition of the
        voice runs, at every call until something outside the voices changes it: for an `ownState` region, or
        a `shared` one whose shared state has settled (its calls then change nothing, so their order does not
        matter). A run of frames then applies it as one multiply, and a shared voice renders ahead. False
        when the configurator cannot say. Audio thread. */
    virtual bool steadyGroupGain (const KQSampleRegion&, const KQVoice&, float& factor) const noexcept
    {
        factor = 1.0f;
        return false;
    }
    /** The voice enters its release, or is marked held by a note off after a slide. */
    virtual void addReleasingVoice (KQVoice& voice) = 0;
};

/** What the voices read of the instrument that owns them; KQInstrument derives from it (or owns one and
    hands it to its voices). Fields are atomics so the parameter dispatcher may write them from any thread;
    the voices read them relaxed on the audio thread. */
class KQVoiceHost
{
public:
    /** Message thread; fills the velocity table with i / 127. */
    KQVoiceHost (int streamChannelCount = 2, int streamBlockFrameCount = 512) noexcept;
    virtual ~KQVoiceHost() = default;

    /** Engine rate in Hz. */
    std::atomic<float> sampleRate { 44100.0f };
    /** Concert pitch of A4 ("Master Tune"); only 430..450 other than 440 retune. */
    std::atomic<int> a4Reference { 440 };
    /** Applied to voices started `bendable`. */
    std::atomic<float> pitchBendRatio { 1.0f };
    /** Two more ratios multiplied into every voice's step. */
    std::atomic<float> gain2 { 1.0f }, gain3 { 1.0f };
    /** Gain per velocity 0..127; entry 0 stays 0. */
    std::array<std::atomic<float>, 128> velocityTable;
    /** Off-line rendering: streaming voices wait for their blocks (30 ms sleeps, waking the disk thread).
        The instrument sets it from the processor's non-real-time flag before rendering. */
    std::atomic<bool> waitForDisk { false };
    /** Wait-for-disk mode: blocks granted and files queued for closing that no wake-up announced. There the
        disk thread runs when a voice waits for its block, or when the instrument finds enough of this work
        at the end of a block (each wake-up costs the render more than a pass serving many voices at once). */
    std::atomic<int> unannouncedDiskWork { 0 };
    /** Megabytes of all streaming-voice buffers. */
    std::atomic<float> streamMemoryMB { 0.0f };
    /** Stream blocks a voice reached before the disk thread had filled them (underruns). */
    std::atomic<std::int64_t> lateStreamBlocks { 0 };
    /** Set when a voice's wait for its block ended with nothing: the disk is not delivering. A wait then
        becomes a probe of one step, at most one every kStarvedProbeMs across the voices, so a failed disk
        costs a render one whole wait rather than one per block; a probe that gets its block clears it. */
    std::atomic<bool> streamStarved { false };
    std::atomic<std::int64_t> lastStarvedProbeMs { 0 };
    static constexpr std::int64_t kStarvedProbeMs = 250;

    /** Channels and frames of each streaming voice's buffers. Fixed before voices are built. */
    int streamChannels;
    int streamBlockFrames;

    /** The configurator; may be null (no hooks). */
    KQVoiceHooks* voiceHooks = nullptr;
    /** The disk thread the streaming voices wake; may be null (nothing streams then). */
    KQDiskStreamControl* diskStream = nullptr;

    /** entry i = (1 - s) + s x i / 127 for i = 1..127. Any thread. */
    void fillVelocityTable (float sensitivity) noexcept;

    /** A voice published work for the disk thread (a grant): in real time the thread is woken at once, in
        wait-for-disk mode the work is counted in unannouncedDiskWork. Audio thread; never blocks. */
    void announceDiskWork() noexcept;
};

/** Optimal 2x 4-point 3rd-order interpolator (z-form); x in 0..1 between y0 and y1. `T` is a float or a
    vector of floats (every lane then gives what the float would). Any thread. */
template <typename T>
inline void interpolate4To (T& out, const T& x, const T& ym1, const T& y0, const T& y1, const T& y2) noexcept
{
    const T z = x - 0.5f;
    const T even1 = y0 + y1, odd1 = y1 - y0;
    const T even2 = ym1 + y2, odd2 = y2 - ym1;
    const T c0 = even1 * 0.45868972f + even2 * 0.04131402f;
    const T c1 = odd1 * 0.48068026f + odd2 * 0.17577925f;
    const T c2 = even2 * 0.24614027f - even1 * 0.246185f;
    const T c3 = odd2 * 0.10174986f - odd1 * 0.36030924f;
    out = ((c3 * z + c2) * z + c1) * z + c0;
}

/** The same by value (a float or a vector of four). */
template <typename T>
inline T interpolate4 (T x, T ym1, T y0, T y1, T y2) noexcept
{
    T out;
    interpolate4To (out, x, ym1, y0, y1, y2);
    return out;
}

/** Four frames side by side: the voices' frame loop interpolates four frames at once. */
using KQFrameLanes = float __attribute__ ((vector_size (16)));

/** interpolate4 of four frames at once, as interpolateFrames gives each: frame n's first channel at at[n],
    its fraction x[n]. */
template <int channels>
inline void interpolateFourFrames (const float* const* at, KQFrameLanes x, KQFrameLanes& left,
                                   KQFrameLanes& right) noexcept
{
    static_assert (channels == 1 || channels == 2);
    using Order = int __attribute__ ((vector_size (16)));
    const auto load = [] (const float* p) {
        KQFrameLanes v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    };
    // Rows of four taps, one row a frame, turned into one vector a tap.
    const auto transpose = [] (KQFrameLanes r0, KQFrameLanes r1, KQFrameLanes r2, KQFrameLanes r3,
                               KQFrameLanes (&taps)[4]) {
        const auto t0 = __builtin_shuffle (r0, r1, Order { 0, 4, 1, 5 });
        const auto t1 = __builtin_shuffle (r2, r3, Order { 0, 4, 1, 5 });
        const auto t2 = __builtin_shuffle (r0, r1, Order { 2, 6, 3, 7 });
        const auto t3 = __builtin_shuffle (r2, r3, Order { 2, 6, 3, 7 });
        taps[0] = __builtin_shuffle (t0, t1, Order { 0, 1, 4, 5 });
        taps[1] = __builtin_shuffle (t0, t1, Order { 2, 3, 6, 7 });
        taps[2] = __builtin_shuffle (t2, t3, Order { 0, 1, 4, 5 });
        taps[3] = __builtin_shuffle (t2, t3, Order { 2, 3, 6, 7 });
    };
    __builtin_prefetch (at[3] + 32);
    KQFrameLanes l[4];
    if constexpr (channels == 1)
    {
        transpose (load (at[0] - 1), load (at[1] - 1), load (at[2] - 1), load (at[3] - 1), l);
        left = right = interpolate4 (x, l[0], l[1], l[2], l[3]);
    }
    else
    {
        // A frame's eight values from p[-2] on: the left channel's taps in the even places, the right's in the odd.
        KQFrameLanes lr[4], rr[4];
        for (int n = 0; n < 4; ++n)
        {
            const auto a = load (at[n] - 2), b = load (at[n] + 2);
            lr[n] = __builtin_shuffle (a, b, Order { 0, 2, 4, 6 });
            rr[n] = __builtin_shuffle (a, b, Order { 1, 3, 5, 7 });
        }
        KQFrameLanes r[4];
        transpose (lr[0], lr[1], lr[2], lr[3], l);
        transpose (rr[0], rr[1], rr[2], rr[3], r);
        left = interpolate4 (x, l[0], l[1], l[2], l[3]);
        right = interpolate4 (x, r[0], r[1], r[2], r[3]);
    }
}

/** Eight frames side by side: where the processor has 256-bit vectors, a mono voice's frame loop
    interpolates eight frames at once. */
using KQFrameLanes8 = float __attribute__ ((vector_size (32)));

/** interpolate4 of eight frames of a mono run at once, as interpolateFrames gives each: frame n at at[n],
    its fraction x[n]. */
inline void interpolateEightMonoFrames (const float* const* at, const KQFrameLanes8& x, KQFrameLanes8& out) noexcept
{
    const auto load = [] (const float* p) {
        KQFrameLanes v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    };
    // Frame n's four taps in the low half and frame n + 4's in the high half; the 4 x 4 transposes work
    // within each half, so tap k of frame n lands in lane n.
    KQFrameLanes8 rows[4];
    for (int n = 0; n < 4; ++n)
        rows[n] = __builtin_shufflevector (load (at[n] - 1), load (at[n + 4] - 1), 0, 1, 2, 3, 4, 5, 6, 7);
    __builtin_prefetch (at[7] + 32);
    const auto t0 = __builtin_shufflevector (rows[0], rows[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const auto t1 = __builtin_shufflevector (rows[2], rows[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const auto t2 = __builtin_shufflevector (rows[0], rows[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const auto t3 = __builtin_shufflevector (rows[2], rows[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const auto tap0 = __builtin_shufflevector (t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
    const auto tap1 = __builtin_shufflevector (t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
    const auto tap2 = __builtin_shufflevector (t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const auto tap3 = __builtin_shufflevector (t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    interpolate4To (out, x, tap0, tap1, tap2, tap3);
}

/** interpolate4 at `f` between interleaved frames p[-1] .. p[2] (p points at frame 0's first channel) of a
    mono or stereo run. The frames a few steps on are fetched early: with many voices interleaved, the
    hardware does not follow every stream by itself. */
template <int channels>
inline void interpolateFrames (const float* p, float f, float& left, float& right) noexcept
{
    static_assert (channels == 1 || channels == 2);
    __builtin_prefetch (p + 32);
    if constexpr (channels == 1)
        left = right = interpolate4 (f, p[-1], p[0], p[1], p[2]);
    else
    {
        left = interpolate4 (f, p[-2], p[0], p[2], p[4]);
        right = interpolate4 (f, p[-1], p[1], p[3], p[5]);
    }
}

inline void interpolateFrames (const float* frames, int channels, std::int64_t j, float f, float& left,
                               float& right) noexcept
{
    if (channels == 1)
        interpolateFrames<1> (frames + j, f, left, right);
    else
        interpolateFrames<2> (frames + 2 * j, f, left, right);
}

// The voices' frame loop comes in a version for processors with 256-bit vectors, picked once by the loader.
// ThreadSanitizer instruments the resolver that picks a clone, which runs before the sanitizer's runtime has
// started: such builds keep one plain version.
#if defined(__SANITIZE_THREAD__)
 #define KQ_VOICE_SIMD_CLONES
#else
 #define KQ_VOICE_SIMD_CLONES [[gnu::target_clones ("avx2", "default")]]
#endif

class KQVoice
{
public:
    /** Told when a voice ends; the audio module implements it. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onVoiceFinished (KQVoice& voice) = 0;
    };

    /** A note stored while the voice fades out for a steal; it starts when the voice ends. */
    struct PendingNote
    {
        KQSampleRegion* region = nullptr;
        KQVoiceStartInfo info;
        KQVoiceEnvelope::Settings envelope;
        int channelSlot = 0;
        int layer = 0;
    };

    /** The configurator's fade of a voice released for a slide: once set, the gain moves toward 0 by the
        coefficient for `length` frames and then holds. */
    struct TransitionFade
    {
        float time = 0.0f;
        bool started = false;
        float coefficient = 0.0f;
        std::int64_t length = 0;
        std::int64_t counter = 0;
        float gain = 1.0f;
    };

    using LowPassFilter = Dsp::FilterDesign<Dsp::Butterworth::Design::LowPass<2>, 2, Dsp::DirectFormII>;

    /** Message thread (voice-count change); allocates. */
    KQVoice (KQVoiceHost& host, Listener* listener);
    virtual ~KQVoice();

    //==============================================================================
    /** Starts a note. False, changing nothing, when the voice is active or the region is missing or empty.
        Audio thread; opens the region's compact file (a use count after the first open). */
    virtual bool start (KQSampleRegion* region, const KQVoiceStartInfo& info,
                        const KQVoiceEnvelope::Settings& envelopeSettings, int channelSlot, int layer);

    /** position += step; streaming voices also switch blocks. Returns the new position. Audio thread. */
    virtual double advance() noexcept;

    /** The frame at a fractional position; empty here. Audio thread. */
    virtual void readFrame (double position, float& left, float& right) noexcept;
    virtual void frameAt (std::int64_t index, float& left, float& right) noexcept;
    virtual void interpolatedFrame (std::int64_t index, double fraction, float& left, float& right) noexcept;

    /** The disk thread's step for this voice; nothing for memory voices. Disk thread. */
    virtual void refillStep() noexcept {}
    virtual bool isStreaming() const noexcept { return false; }

    //==============================================================================
    /** One output frame; returns whether the voice is still active. Outputs untouched when inactive.
        Audio thread; no allocation. */
    bool renderFrame (float& left, float& right) noexcept;

    /** Up to `count` frames, exactly as that many renderFrame calls would give them, into left[i] and
        right[i]. Stops after the frame at which the note ends (the voice finished, and may have started its
        pending note): returns the frames written, and in `lastAdded` whether the last of them counts (what
        renderFrame returned for it; every earlier frame counts). 0, writing nothing, when inactive.
        Audio thread; no allocation, no lock. */
    virtual int renderFrames (float* left, float* right, int count, bool& lastAdded) noexcept;

    /** How this voice may take part in a run of frames in which nothing but the voices acts. */
    enum class RunPlacement
    {
        ahead,    // renders the run by itself (renderFrames): its frames touch nothing but the voice
        inStep,   // frame by frame in step with the other voices so placed: its group gain shares state
                  // with theirs (KQVoiceHooks::groupGainOf), or it fades for a steal and its next note
                  // takes a start order
        blocksRun // its frames may act on other voices (held for the end of its pitch ramp, it releases
                  // itself, and the configurator may then cut another voice): every voice goes frame by frame
    };
    /** Audio thread; no allocation. */
    RunPlacement runPlacement() noexcept;

    /** Advances the pitch ramp and recomputes the step. Audio thread. */
    void updateStep() noexcept;
    void setPitchRamp (double value, double increment, double target) noexcept;
    /** The region's tune, the instrument's A4 reference and the transposition into the tune ratio. */
    void recomputeTune() noexcept;

    /** Starts the release from the current level; tells the configurator unless held. Audio thread. */
    void startRelease() noexcept;
    /** Marks the voice held (its release follows the end of the pitch ramp, or starts now when no ramp was
        set) and tells the configurator. */
    void requestRelease() noexcept;
    /** The quick cut of a sustainable voice: at most the quick release, marked, released. */
    void releaseIfSustained() noexcept;
    /** The 1 ms steal fade; with `steal` the pending note starts when the voice ends. */
    void beginQuickFade (bool steal) noexcept;
    /** Ends the voice now: queues its file close, tells the listener, starts a pending note. */
    void finish() noexcept;
    void setPendingNote (KQSampleRegion* region, const KQVoiceStartInfo& info,
                         const KQVoiceEnvelope::Settings& envelopeSettings, int channelSlot, int layer) noexcept;

    /** Closes the compact files of the regions this voice has finished with. Disk thread; file I/O. */
    void closeFinishedRegions() noexcept;

    //==============================================================================
    // Modulation (the voice parameter updater and the configurator). Audio thread.
    void setModulatorParameter (int kind, float value) noexcept { modulator.setParameter (kind, value); }
    void startModulator() noexcept;
    void resetModulator() noexcept { modulator.reset(); }
    bool isModulatorActive() const noexcept { return modulator.isActive(); }
    void setModulatorMode (bool shaped) noexcept { modulator.setMode (shaped); }
    KQVoiceModulator& getModulator() noexcept { return modulator; }
    const KQVoiceModulator& getModulator() const noexcept { return modulator; }

    //==============================================================================
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    bool isReleased() const noexcept { return envelope.isReleased(); }
    bool isHeld() const noexcept { return info.held; }
    bool isSustainable() const noexcept { return info.sustainable; }
    bool isPending() const noexcept { return pendingFlag; }
    bool isSustainedReleased() const noexcept { return sustainedReleaseMarker; }
    int getNote() const noexcept { return info.note; }
    int getTranspose() const noexcept { return info.transpose; }
    int getChannelSlot() const noexcept { return channelSlot; }
    int getLayer() const noexcept { return layer; }
    KQSampleRegion* getRegion() const noexcept { return region; }
    /** The region's group id (the articulation), -1 without region. */
    int getArticulation() const noexcept { return region != nullptr ? region->getSettings().groupId : -1; }
    double getPosition() const noexcept { return position; }
    double getStep() const noexcept { return step; }
    double getRateRatio() const noexcept { return rateRatio; }
    float getTuneRatio() const noexcept { return tuneRatio; }
    double getPitchRampValue() const noexcept { return rampValue; }
    /** Monotonic milliseconds of the last start or steal. */
    std::int64_t getStartStamp() const noexcept { return startStamp; }
    /** Process-wide order of starts and steals: strictly increasing, so equal stamps never tie. */
    std::uint64_t getStartOrder() const noexcept { return startOrder; }
    KQVoiceHost& getHost() const noexcept { return host; }

    /** The start record as the voice uses it (velocity replaced by its gain). */
    KQVoiceStartInfo& getStartInfo() noexcept { return info; }
    const KQVoiceStartInfo& getStartInfo() const noexcept { return info; }
    /** Envelope and its settings; after changing settings call recompute with the engine rate. */
    KQVoiceEnvelope& getEnvelope() noexcept { return envelope; }
    const KQVoiceEnvelope& getEnvelope() const noexcept { return envelope; }
    const PendingNote& getPendingNote() const noexcept { return pendingNote; }

    LowPassFilter& getLowPassFilter() noexcept { return *lowPass; }
    BiquadFilter& getBiquadFilter() noexcept { return *biquad; }

    /** Fields the configurator keeps on the voice. */
    TransitionFade transition;
    bool releasedForSlide = false;

    /** Files whose close waits for the disk thread (for tests). Any thread. */
    int getQueuedCloseCount() const noexcept;

    KQVoice (const KQVoice&) = delete;
    KQVoice& operator= (const KQVoice&) = delete;

protected:
    /** The audio thread's frame source is about to stop (finish); streaming voices void their requests. */
    virtual void onStopped() noexcept {}

    /** Source frames loop (the reader's rule with followLoop): loop mode not 0 and the loop inside the
        sample. */
    static bool regionLoops (const KQSampleRegion& region) noexcept;

    KQVoiceHost& host;
    std::unique_ptr<LowPassFilter> lowPass;
    std::unique_ptr<BiquadFilter> biquad;
    std::atomic<bool> active { false };
    double rateRatio = 1.0;
    double position = 0.0, step = 0.0;
    double rampValue = 1.0, rampIncrement = 0.0, rampTarget = 1.0;
    float tuneRatio = 1.0f;
    int channelSlot = 0, layer = 0;
    bool sustainedReleaseMarker = false;
    KQSampleRegion* region = nullptr;
    // What every frame reads lies together, before what a note's start and end use.
    KQVoiceStartInfo info;
    KQVoiceEnvelope envelope;
    bool fileOpened = false;
    bool loops = false;
    KQVoiceHooks::GroupGain groupGainKind = KQVoiceHooks::GroupGain::shared;
    const KQSampleRegion* groupGainRegion = nullptr;
    const KQVoiceHooks* groupGainHooks = nullptr;
    KQVoiceModulator modulator;
    Listener* listener = nullptr;
    bool pendingFlag = false;
    PendingNote pendingNote;
    std::int64_t startStamp = 0;
    std::uint64_t startOrder = 0;

    /** Frames that a voice reads straight from memory: frame j of the view starts at data[j x channels]
        for j in lo..hi, the three neighbours the interpolation takes included, and position p lies in
        view frame (int64) p + offset. */
    struct FrameView
    {
        const float* data = nullptr;
        int channels = 0;
        std::int64_t offset = 0, lo = 0, hi = -1;
    };

    /** renderFrame's frame, once the voice is known to be active with a region. Audio thread. */
    virtual bool renderOne (float& left, float& right) noexcept;

    /** What one frame did: counted (what renderFrame returns) and whether the note ended at it. */
    enum FrameOutcome : int { frameCounts = 1, noteEnded = 2 };

    /** One frame of the general path, exactly as renderFrame defines it; a steady step (see renderWith) is
        set instead of recomputed. */
    template <typename Source>
    int frameWith (Source& source, float& left, float& right, KQVoiceHooks* hooks, bool steady, double steadyStep,
                   float regionGain) noexcept;

    /** The hooks to call for the region playing: none when its group gain is unity. */
    KQVoiceHooks* hooksToCall() noexcept
    {
        auto* hooks = host.voiceHooks;
        return hooks != nullptr && groupGain() == KQVoiceHooks::GroupGain::unity ? nullptr : hooks;
    }

    /** Renders one frame through `source` (see renderWith). */
    template <typename Source>
    bool renderOneWith (Source&& source, float& left, float& right) noexcept
    {
        return (frameWith (source, left, right, hooksToCall(), false, 0.0, region->gain()) & frameCounts) != 0;
    }

    /** The frame loop of every voice kind. `Source` gives, inlined here, what the virtual frame operations
        do: `read (position, left, right)` the frame at a position, `advance()` the position moved on by
        the step, `settle()` what advance does after moving it (a block switch), and `view (FrameView&)`
        the frames around the position, false when there are none to read directly. See renderFrames. */
    template <typename Source>
    int renderWith (Source&& source, float* left, float* right, int count, bool& lastAdded) noexcept;

    /** renderWith's loop for frames that need nothing but four neighbours from the view and a steady step,
        with the state in registers. `counted`: the envelope is in a counted curve stage (tick rather than
        tickInline). Returns the next frame; `ended` 1 when the envelope ended the note (last frame silent),
        2 when the sample did. */
    template <int channels, bool counted, typename Source>
    KQ_VOICE_SIMD_CLONES int renderPlainFrames (Source& source, const FrameView& view, float* left, float* right, int i, int count,
                           double steadyStep, float regionGain, float groupFactor, int& ended) noexcept;

private:
    // Files to close, handed from the audio thread to the disk thread without a lock.
    static constexpr int kCloseQueueSize = 32;
    using CloseQueue = std::array<std::shared_ptr<KQDBFile>, kCloseQueueSize>;
    std::unique_ptr<CloseQueue> closeQueue;   // apart from the frame state the voices' loops walk
    std::atomic<std::uint32_t> closeWrite { 0 }, closeRead { 0 };

    void queueClose() noexcept;
    void stamp() noexcept;
    void tickTransition() noexcept;
    bool rampMoves() const noexcept;
    /** The configurator's kind of group gain for the region playing, asked once per note and configurator. */
    KQVoiceHooks::GroupGain groupGain() noexcept;
    /** The step from the tune, the rate, the instrument's ratios, the modulator and the ramp. */
    double currentStep() const noexcept;
};

//==============================================================================
inline bool KQVoice::rampMoves() const noexcept
{
    return (rampIncrement > 0.0 && rampValue < rampTarget) || (rampIncrement < 0.0 && rampValue > rampTarget);
}

inline KQVoiceHooks::GroupGain KQVoice::groupGain() noexcept
{
    if (host.voiceHooks == nullptr)
        return KQVoiceHooks::GroupGain::unity;
    if (groupGainRegion != region || groupGainHooks != host.voiceHooks)
    {
        groupGainRegion = region;
        groupGainHooks = host.voiceHooks;
        groupGainKind = host.voiceHooks->groupGainOf (*region);
    }
    return groupGainKind;
}

inline double KQVoice::currentStep() const noexcept
{
    const float bend = info.bendable ? host.pitchBendRatio.load (std::memory_order_relaxed) : 1.0f;
    const float ratios = host.gain2.load (std::memory_order_relaxed) * host.gain3.load (std::memory_order_relaxed)
                       * bend * modulator.getPitchFactor();
    return (double) tuneRatio * rateRatio * (double) ratios * rampValue;
}

inline void KQVoice::updateStep() noexcept
{
    if (rampMoves())
        rampValue += rampIncrement;
    else if (rampIncrement != 0.0 && info.held)
        startRelease();
    step = currentStep();
}

inline void KQVoice::tickTransition() noexcept
{
    if (transition.length <= 0)
        return;
    if (! transition.started)
    {
        transition.started = true;
        transition.counter = 0;
    }
    if (transition.counter < transition.length)
    {
        transition.gain -= transition.gain * transition.coefficient;
        ++transition.counter;
    }
}

template <typename Source>
int KQVoice::renderWith (Source&& source, float* left, float* right, int count, bool& lastAdded) noexcept
{
    lastAdded = false;
    if (count <= 0 || ! isActive() || region == nullptr)
        return 0;

    // What cannot change while these frames play: nothing outside the voice acts between them, and the
    // instrument's ratios are read once (as each frame's updateStep would read them). Without a moving
    // ramp, a release waiting for it or a running modulator, the step is the same after every frame.
    auto* const hooks = hooksToCall();
    const bool steady = ! rampMoves() && ! (rampIncrement != 0.0 && info.held) && ! modulator.isActive();
    const double steadyStep = steady ? currentStep() : 0.0;
    const float regionGain = region->gain();

    for (int i = 0; i < count; ++i)
    {
        // A group gain of the voice's own is one factor while no transition moves it.
        float groupFactor = 1.0f;
        if (count - i > 1 && steady && transition.length <= 0 && position >= 0.0
            && (hooks == nullptr || hooks->steadyGroupGain (*region, *this, groupFactor)))
        {
            FrameView view;
            if (source.view (view))
            {
                int ended = 0;
                // The counted curves (an attack of 40 ms is thousands of frames) tick out of line, apart from
                // the stages that keep the envelope in registers.
                if (envelope.ticksInline())
                    i = view.channels == 1
                            ? renderPlainFrames<1, false> (source, view, left, right, i, count, steadyStep, regionGain,
                                                           groupFactor, ended)
                            : renderPlainFrames<2, false> (source, view, left, right, i, count, steadyStep, regionGain,
                                                           groupFactor, ended);
                else
                    i = view.channels == 1
                            ? renderPlainFrames<1, true> (source, view, left, right, i, count, steadyStep, regionGain,
                                                          groupFactor, ended)
                            : renderPlainFrames<2, true> (source, view, left, right, i, count, steadyStep, regionGain,
                                                          groupFactor, ended);
                if (ended != 0)
                {
                    lastAdded = ended == 2 && isActive();
                    return i;
                }
                if (i >= count)
                    break;
            }
        }

        const int outcome = frameWith (source, left[i], right[i], hooks, steady, steadyStep, regionGain);
        if ((outcome & noteEnded) != 0)
        {
            lastAdded = (outcome & frameCounts) != 0;
            return i + 1;
        }
    }
    lastAdded = true;
    return count;
}

template <typename Source>
int KQVoice::frameWith (Source& source, float& left, float& right, KQVoiceHooks* hooks, bool steady, double steadyStep,
                        float regionGain) noexcept
{
    float l = 0.0f, r = 0.0f;
    bool ended = false;
    if (position < 0.0)
    {
        source.advance();
        if (steady)
            step = steadyStep;
        else
            updateStep();
    }
    else
    {
        source.read (position, l, r);
        tickTransition();
        if (hooks != nullptr)
            hooks->applyGroupGain (l, r, *region, *this);

        const float e = envelope.tick();
        if (e <= 0.0f)
        {
            finish();
            left = right = 0.0f;
            return noteEnded;
        }
        const float g = e * info.velocity * regionGain;
        l *= g;
        r *= g;

        source.advance();
        if (steady)
            step = steadyStep;
        else
            updateStep();
        if (! loops && position >= (double) info.endPosition)
        {
            finish();
            ended = true;
        }
    }

    if (modulator.isActive())
    {
        modulator.tick();
        l *= modulator.getGain();
        r *= modulator.getGain();
    }
    left = l;
    right = r;
    if (! ended)
        return frameCounts;
    return noteEnded | (isActive() ? frameCounts : 0);
}

template <int channels, bool counted, typename Source>
int KQVoice::renderPlainFrames (Source& source, const FrameView& view, float* left, float* right, int i, int count,
                                double steadyStep, float regionGain, float groupFactor, int& ended) noexcept
{
    static_assert (channels == 1 || channels == 2);
    ended = 0;
    auto env = envelope;   // a copy the compiler keeps in registers: nothing else sees it (unless counted)
    // A settled envelope gives the same level at every frame of the run (only a release, from outside the
    // run, moves it on): its ticks are no chain of dependent steps then.
    const bool settled = ! counted && env.isSettled();
    const float settledLevel = env.getLevel();
    // As frameWith's envelope.tick() would: a counted stage may end inside the run and hand over to tickInline.
    const auto tick = [&env, settled, settledLevel]() noexcept {
        if constexpr (counted)
            return env.tick();
        else
            return settled ? settledLevel : env.tickInline();
    };
    double pos = position, stepNow = step;
    const float velocity = info.velocity;
    const bool stopsAtEnd = ! loops;
    const double end = (double) info.endPosition;
    const float* const data = view.data;

    const auto keep = [&] {
        envelope = env;
        position = pos;
        step = stepNow;
    };

    // One frame as the general path plays it: read, envelope, then the group gain and the envelope's
    // (l * 1 is l exactly). False when the envelope ended the note there (the frame is silent).
    const auto playFrame = [&] (std::int64_t j, double fraction) {
        float l, r;
        interpolateFrames<channels> (data + channels * j, (float) fraction, l, r);
        const float e = tick();
        if (e <= 0.0f)
        {
            keep();
            finish();
            left[i] = right[i] = 0.0f;
            ended = 1;
            return false;
        }
        const float g = e * velocity * regionGain;
        left[i] = (l * groupFactor) * g;
        right[i] = (r * groupFactor) * g;
        return true;
    };

    // With a forward step, the frames that stay two steps short of the view's last frame and of the
    // sample's end need none of the end and bounds checks: they run in a loop of their own first.
    if (stepNow == steadyStep && steadyStep > 0.0 && pos >= 0.0)
    {
        double limit = (double) (view.hi - view.offset);
        if (stopsAtEnd && end < limit)
            limit = end;
        const double room = (limit - pos) / steadyStep - 2.0;
        const int safe = room > 0.0 ? (int) std::min ((double) (count - i), room) : 0;
        const int safeEnd = i + safe;
        while (i < safeEnd)
        {
            // Eight mono frames at a time where all eight are plain, each lane exactly as the four below.
            if constexpr (channels == 1)
                if (safeEnd - i >= 8)
                {
                    double p[8];
                    std::int64_t w[8];
                    double f[8];
                    p[0] = pos;
                    for (int n = 1; n < 8; ++n)
                        p[n] = p[n - 1] + steadyStep;
                    bool inside = true;
                    for (int n = 0; n < 8; ++n)
                    {
                        w[n] = (std::int64_t) p[n];
                        f[n] = p[n] - (double) w[n];
                        inside = inside && f[n] >= 0x1p-52;
                    }
                    inside = inside && w[0] + view.offset >= view.lo;
                    const auto before = env.progress();
                    float e[8];
                    bool live = true;
                    for (int n = 0; n < 8; ++n)
                    {
                        e[n] = tick();
                        live = live && e[n] > 0.0f;
                    }
                    if (inside && live)
                    {
                        const float* at[8];
                        KQFrameLanes8 fractions, gains;
                        for (int n = 0; n < 8; ++n)
                        {
                            at[n] = data + (w[n] + view.offset);
                            fractions[n] = (float) f[n];
                            gains[n] = e[n] * velocity * regionGain;
                        }
                        KQFrameLanes8 l;
                        interpolateEightMonoFrames (at, fractions, l);
                        l = (l * groupFactor) * gains;
                        std::memcpy (left + i, &l, sizeof (l));
                        std::memcpy (right + i, &l, sizeof (l));
                        pos = p[7] + steadyStep;
                        i += 8;
                        continue;
                    }
                    env.restore (before);
                }

            // Four frames at a time where all four are plain: the positions and the envelope step frame by
            // frame as playFrame does, then the four are interpolated and scaled side by side, each exactly
            // as playFrame would. Otherwise one frame as playFrame plays it.
            if (safeEnd - i >= 4)
            {
                const double p0 = pos, p1 = p0 + steadyStep, p2 = p1 + steadyStep, p3 = p2 + steadyStep;
                const auto w0 = (std::int64_t) p0, w1 = (std::int64_t) p1, w2 = (std::int64_t) p2,
                           w3 = (std::int64_t) p3;
                const double f0 = p0 - (double) w0, f1 = p1 - (double) w1, f2 = p2 - (double) w2,
                             f3 = p3 - (double) w3;
                const bool inside = w0 + view.offset >= view.lo && f0 >= 0x1p-52 && f1 >= 0x1p-52
                                 && f2 >= 0x1p-52 && f3 >= 0x1p-52;
                const auto before = env.progress();
                const float e0 = tick(), e1 = tick(), e2 = tick(), e3 = tick();
                if (inside && e0 > 0.0f && e1 > 0.0f && e2 > 0.0f && e3 > 0.0f)
                {
                    const float* const at[4] { data + channels * (w0 + view.offset),
                                               data + channels * (w1 + view.offset),
                                               data + channels * (w2 + view.offset),
                                               data + channels * (w3 + view.offset) };
                    const KQFrameLanes fractions { (float) f0, (float) f1, (float) f2, (float) f3 };
                    const KQFrameLanes gains { e0 * velocity * regionGain, e1 * velocity * regionGain,
                                               e2 * velocity * regionGain, e3 * velocity * regionGain };
                    KQFrameLanes l, r;
                    interpolateFourFrames<channels> (at, fractions, l, r);
                    l = (l * groupFactor) * gains;
                    r = (r * groupFactor) * gains;
                    std::memcpy (left + i, &l, sizeof (l));
                    std::memcpy (right + i, &r, sizeof (r));
                    pos = p3 + steadyStep;
                    i += 4;
                    continue;
                }
                env.restore (before);
            }
            const auto whole = (std::int64_t) pos;
            const double fraction = pos - (double) whole;
            const auto j = whole + view.offset;
            if (j < view.lo || ! (fraction >= 0x1p-52))
            {
                keep();
                return i;
            }
            if (! playFrame (j, fraction))
                return i + 1;
            ++i;
            pos += steadyStep;
        }
    }

    while (i < count)
    {
        // As the general frame: read, envelope, gain, advance, step, end. Integer positions read the frame
        // itself there, so they leave this loop.
        const auto whole = (std::int64_t) pos;
        const double fraction = pos - (double) whole;
        const auto j = whole + view.offset;
        if (j < view.lo || j > view.hi || ! (fraction >= 0x1p-52))
            break;
        if (! playFrame (j, fraction))
            return i + 1;
        ++i;

        pos += stepNow;
        stepNow = steadyStep;
        const bool atEnd = stopsAtEnd && pos >= end;
        if (atEnd || pos < 0.0 || (std::int64_t) pos + view.offset > view.hi || (std::int64_t) pos + view.offset < view.lo)
        {
            keep();
            source.settle();
            if (atEnd)
            {
                finish();
                ended = 2;
            }
            return i;
        }
    }
    keep();
    return i;
}

/** A disk-thread refill pass over an instrument's voices: every streaming voice's refill step, then every
    voice's finished-region closes. Disk thread; file I/O. */
void refillVoices (std::span<KQVoice* const> voices) noexcept;
