/*
 * Filters audio through a list of equaliser bands and crossfades when that list changes. Setters
 * store atomics; structural edits wake the worker, where buildChanges compares the settings with
 * its shadow and queues ready-made Change objects. The audio side pops them in prepareToProcess,
 * applies them in order and steers its fades through the state number fst, which runPiece reads.
 * Frequency, Q and gain skip the queue and are picked up by applyContinuous. Replaced filters
 * travel back inside the Change, so that they are freed away from the audio side.
 */
#include "dsp/Equaliser.h"

#include "dsp/Biquad.h"
#include "dsp/ButterworthBandFilters.h"
#include "platform/System.h"
#include "tables/DspTables.h"

#include <cmath>

// One queued edit, with the objects the audio side needs built beforehand. It goes from
// buildChanges through the queue to applyChange and then to worker.retire, taking along what it
// replaced.
struct KQEQV1::Change : KQFxDisposable
{
    enum Kind
    {
        replaceBand,
        activation,
        enabling,
        solo,
        // fadeIn and fadeOut switch the whole equaliser; a single band fades through activation or
        // enabling instead.
        fadeIn,
        fadeOut,
        rebuild
    };

    // Reserving while the change is built lets letGo push on the audio side without allocating.
    Change() { bag.reserve (96); }

    int kind = replaceBand;
    int band = -1;
    int soloBand = -1;
    // New value of the band's activated or enabled flag, depending on the kind.
    bool flag = false;
    // Indexed by band: replaceBand and activation fill at most the slot of their own band, a
    // rebuild fills all of them.
    std::array<std::shared_ptr<RBJFilter>, kNumBands> filters;
    std::array<EQBandSettings, kNumBands> designs {};
    std::shared_ptr<RBJFilter> soloFilter;
    EQBandSettings soloDesign;
    std::shared_ptr<FilterSwitch> filterSwitch;
    std::shared_ptr<BandFadeOut> bandFadeOut;
    std::shared_ptr<FiltersFadeIn> filtersFadeIn;
    // A wrapper is given the address of one of the equaliser's lists, whose content may change
    // afterwards. The rebuild relies on this, as previousList is filled only in applyChange.
    std::shared_ptr<SwitchableFilters> wrapperFrom, wrapperTo, setWrapper;
    std::vector<std::shared_ptr<void>> bag;     // what the audio side let go; freed with the change
};

namespace
{
    bool isBiquadType (int t) noexcept   { return t == eqLowShelf || t == eqPeak || t == eqHighShelf; }
    bool isButterworth (int t) noexcept  { return t == eqLowCut || t == eqHighCut || t == eqBandPass; }

    // A logger someone installed (a test) hears every line; standard output only the asked-for ones.
    void log (const juce::String& s)
    {
        if (juce::Logger::getCurrentLogger() != nullptr || zev::platform::diagnosticsEnabled())
            juce::Logger::writeToLog (s);
    }
}

//==============================================================================
KQEQV1::KQEQV1 (KQFxWorker& w) : worker (w), job (w, [this] { runJob(); })
{
    // The audio side refills these lists with at most one entry per band, so this room keeps
    // push_back from allocating there.
    previousList.reserve (kNumBands);
    workingList.reserve (kNumBands);
    workingBands.reserve (kNumBands);

    settings[0].frequency.store (1000.0f);
    settings[0].enabled.store (true);
    settings[0].activated.store (true);

    setSampleRate (44100.0f);
    // Until this is set, runJob does nothing and structural edits request no run.
    initialized.store (true);
}

KQEQV1::~KQEQV1()
{
    // The job is detached before the queue is drained, because a run could push new changes. The
    // queue holds raw pointers, so what is left in it must be deleted here.
    job.detach();
    Change* c = nullptr;

    while (changes.pop (c))
        delete c;
}

//==============================================================================
// Settings

void KQEQV1::setBandParameter (int b, int kind, float v) noexcept
{
    // Non-finite values are dropped before the casts below, since converting NaN to int is
    // undefined.
    if (b < 0 || b >= kNumBands || ! std::isfinite (v))
        return;

    auto& s = settings[(size_t) b];
    // Type, order, activated and enabled need new objects or a different working list, so they
    // wake the worker. Frequency, upper, Q and gain do not, because applyContinuous reads them per
    // block.
    bool structural = false;

    switch (kind)
    {
        case eqParamType:
            // The value is truncated, so 2.9 means type 2, and then clamped to 0 ... 5.
            if ((int) v != s.type.load())
            {
                s.type.store (juce::jlimit (0, 5, (int) v));
                structural = true;
            }
            break;

        case eqParamQ:
            // Moves of 0.01 or less are ignored: going from 1.0 to 1.005 stores nothing and costs
            // no new coefficients.
            if (std::abs (s.q.load() - v) > 0.01f)
                s.q.store (juce::jlimit (0.01f, 100.0f, v));
            break;

        case eqParamGain:
            if (std::abs (s.gain.load() - v) > 0.01f)
                s.gain.store (juce::jlimit (-48.0f, 48.0f, v));
            break;

        case eqParamOrder:
            if ((int) v != s.order.load())
            {
                s.order.store (juce::jlimit (1, 6, (int) v));
                structural = true;
            }
            break;

        case eqParamFrequency:
            if (std::abs (s.frequency.load() - v) > 0.1f)
            {
                const float upper = s.upper.load();

                // A band pass frequency closer to the upper edge than a factor of 1.2 is pushed
                // down. With upper at 1200, a v of 1100 gives a ratio of 1.09 and becomes 1200 /
                // 1.2001, about 999.9.
                if (s.type.load() == eqBandPass && upper / v < 1.2f)
                    v = upper / 1.2001f;

                s.frequency.store (juce::jlimit (20.0f, 20000.0f, v));
            }
            break;

        case eqParamActivated:
            if ((v > 0.5f) != s.activated.load())
            {
                s.activated.store (v > 0.5f);
                structural = true;
            }
            break;

        case eqParamEnabled:
            if ((v > 0.5f) != s.enabled.load())
            {
                s.enabled.store (v > 0.5f);
                structural = true;
            }
            break;

        case eqParamUpperFrequency:
            if (std::abs (s.upper.load() - v) > 0.01f)
            {
                const float f = s.frequency.load();

                // Pushes the upper edge up in the same way, whatever the band's type: with the
                // frequency at 1000, a v of 1100 becomes 1200.1. The cap at 20000 comes last and
                // wins over the spacing.
                if (v / f < 1.2f)
                    v = f * 1.2001f;

                s.upper.store (juce::jmin (v, 20000.0f));
            }
            break;

        default:
            break;
    }

    if (structural && initialized.load())
        job.requestRun();
}

void KQEQV1::setSoloBand (int band) noexcept
{
    // Every negative value means no solo and is folded to -1, so -2 after -1 does not count as a
    // change.
    band = band < 0 ? -1 : band;

    // The exchange stores and compares in one step, so only a call that changes the value wakes
    // the worker. An index that is too large returns before anything is stored.
    if (band >= kNumBands || soloBand.exchange (band) == band)
        return;

    job.requestRun();
}

void KQEQV1::setMakeupGainDb (float db) noexcept
{
    // Only the top is limited; prepareToProcess turns -100 dB and below into silence.
    if (std::isfinite (db))
        makeupDb.store (juce::jmin (db, 48.0f));
}

void KQEQV1::setOn (bool x) noexcept
{
    if (on.exchange (x) != x)
        job.requestRun();
}

void KQEQV1::rebuildFilters() noexcept
{
    initialized.store (true);
    // Counting lets several requests made before the next run collapse into one rebuild.
    rebuildRequests.fetch_add (1);
    job.requestRun();
}

// Each field is its own atomic, so a write from another thread in the meantime can give a mix of
// old and new values. A band out of range gets the default settings.
EQBandSettings KQEQV1::getBandSettings (int b) const noexcept
{
    EQBandSettings r;

    if (b < 0 || b >= kNumBands)
        return r;

    const auto& s = settings[(size_t) b];
    r.frequency = s.frequency.load();
    r.upper = s.upper.load();
    r.gain = s.gain.load();
    r.q = s.q.load();
    r.order = s.order.load();
    r.type = s.type.load();
    r.enabled = s.enabled.load();
    r.activated = s.activated.load();
    return r;
}

//==============================================================================
// Filters

std::shared_ptr<RBJFilter> KQEQV1::makeBandFilter (const EQBandSettings& s, float rate)
{
    // The class made here for a type must match the one applyContinuous casts to for that type, so
    // change both together.
    switch (s.type)
    {
        case eqLowCut:
        {
            auto f = std::make_shared<HighPassFilter>();
            f->setup (rate, s.frequency, s.order, s.q);
            return f;
        }
        case eqHighCut:
        {
            auto f = std::make_shared<LowPassFilter>();
            f->setup (rate, s.frequency, s.order, s.q);
            return f;
        }
        case eqBandPass:
        {
            auto f = std::make_shared<BandPassFilter>();
            const double minUpper = (double) s.frequency + 1e-8;
            const float upper = (double) s.upper < minUpper ? (float) minUpper : s.upper;
            f->setup (rate, s.order, s.frequency, upper);
            return f;
        }
        default:
        {
            auto f = std::make_shared<BiquadFilter>();
            // An unknown type becomes a peak at 0 dB, which leaves the signal as it is.
            f->setup (isBiquadType (s.type) ? s.type : (int) eqPeak, rate, s.frequency, s.q, isBiquadType (s.type) ? s.gain : 0.0f);
            return f;
        }
    }
}

// Frequency range in which a band acts. It serves getBandRange and also sets the edges of the solo
// filter.
std::pair<float, float> KQEQV1::bandRangeOf (const EQBandSettings& s) noexcept
{
    switch (s.type)
    {
        case eqLowCut:
        case eqLowShelf:
            return { 20.0f, s.frequency };

        case eqPeak:
        {
            // Finds the two edges that lie f / q apart and have f as their geometric mean. For f =
            // 1000 and q = 1, b is 1000, the root about 2236, low about 618 and the upper edge
            // about 1618. For high bands the upper edge is cut at 20000.
            const float f = s.frequency, b = f / s.q;
            const float low = (std::sqrt (b * b + 4.0f * f * f) - b) / 2.0f;
            return { low, juce::jmin (20000.0f, f * f / low) };
        }

        case eqHighShelf:
        case eqHighCut:
            return { s.frequency, 20000.0f };

        case eqBandPass:
            return { s.frequency, s.upper };

        default:
            return { 20.0f, 20000.0f };
    }
}

// Solo lets the region pass in which the band acts instead of applying the band: a low cut at 100
// Hz is soloed by a low pass at 100 Hz, a peak by a band pass over its range.
std::shared_ptr<RBJFilter> KQEQV1::makeSoloFilterFor (const EQBandSettings& s, float rate) const
{
    const auto [low, high] = bandRangeOf (s);

    switch (s.type)
    {
        case eqLowCut:
        case eqLowShelf:
        {
            auto f = std::make_shared<LowPassFilter>();
            f->setup (rate, high, 4, 1.0f);
            return f;
        }
        case eqHighShelf:
        case eqHighCut:
        {
            auto f = std::make_shared<HighPassFilter>();
            f->setup (rate, low, 4, 1.0f);
            return f;
        }
        default:
        {
            auto f = std::make_shared<BandPassFilter>();
            f->setup (rate, s.type == eqBandPass ? s.order : 4, low, high);
            return f;
        }
    }
}

//==============================================================================
// Worker

std::unique_ptr<KQEQV1::Change> KQEQV1::newChange (int kind) const
{
    auto c = std::make_unique<Change>();
    c->kind = kind;
    return c;
}

// Ownership goes to the queue only when the push succeeds. Otherwise the change is deleted on
// return and another run is requested; callers then return without updating the shadow for that
// step, so the next run builds it again.
bool KQEQV1::queueChange (std::unique_ptr<Change> change)
{
    Change* raw = change.get();

    if (! changes.push (raw))
    {
        job.requestRun();
        return false;
    }

    change.release();
    return true;
}

void KQEQV1::runJob()
{
    if (initialized.load())
        buildChanges();
}

// Queues what is needed to get from the shadow to the settings, in a fixed order: rebuild, bands,
// solo, on or off. The shadow describes the structure the audio side will have once it has applied
// everything queued, so each step advances it only after its push. A full queue ends the run
// early, and the next run continues from there.
void KQEQV1::buildChanges()
{
    const float rate = sampleRate.load();
    std::array<EQBandSettings, kNumBands> req;

    for (int b = 0; b < kNumBands; ++b)
        req[(size_t) b] = getBandSettings (b);

    auto wrapperOver = [] (KQFilterList* list) { return std::make_shared<SwitchableFilters> (list); };

    // Checked before building, so no filters are designed that could not be queued.
    if (changes.freeSpace() < 1)
    {
        job.requestRun();
        return;
    }

    // Read once, before the filters are built: a request that arrives later leaves the two
    // counters different and causes another rebuild.
    const int rebuilds = rebuildRequests.load();

    if (rebuilds != shadow.rebuilds)
    {
        auto c = newChange (Change::rebuild);

        for (int b = 0; b < kNumBands; ++b)
        {
            c->filters[(size_t) b] = makeBandFilter (req[(size_t) b], rate);
            c->designs[(size_t) b] = req[(size_t) b];
        }

        c->filterSwitch = std::make_shared<FilterSwitch>();
        c->wrapperFrom = wrapperOver (&previousList);
        c->wrapperTo = wrapperOver (&workingList);
        const bool wasSoloed = shadow.solo >= 0;

        if (! queueChange (std::move (c)))
            return;

        log ("init, fst:" + juce::String (wasSoloed ? 3 : 5));
        // The shadow takes the same snapshot the filters were built from, so the band loop below
        // finds no differences in this run. A rebuild also ends any solo.
        shadow.bands = req;
        shadow.solo = -1;
        soloBand.store (-1);
        shadow.rebuilds = rebuilds;
    }

    for (int b = 0; b < kNumBands; ++b)
    {
        auto& s = shadow.bands[(size_t) b];
        const auto& r = req[(size_t) b];
        const bool typeChanged = r.type != s.type;
        // Order matters only to the Butterworth types; for a shelf or peak it is just noted in the
        // shadow below.
        const bool orderChanged = r.order != s.order && isButterworth (r.type);

        if (typeChanged || orderChanged)
        {
            auto c = newChange (Change::replaceBand);
            c->band = b;
            auto design = r;
            // The flags come from the shadow, not from the request, because their own changes
            // follow further down with their own fades.
            design.activated = s.activated;
            design.enabled = s.enabled;
            c->filters[(size_t) b] = makeBandFilter (design, rate);
            c->designs[(size_t) b] = design;

            // A band that takes no part in the filtering changes silently.
            if (shadow.solo < 0 && s.activated && s.enabled)
                c->filterSwitch = std::make_shared<FilterSwitch>();

            // The class of the solo filter depends on the band's type, so a new type needs a new
            // solo filter as well.
            if (typeChanged && shadow.solo == b)
            {
                c->soloFilter = makeSoloFilterFor (design, rate);
                c->soloDesign = design;
                c->filterSwitch = std::make_shared<FilterSwitch>();
            }

            // Noted now, because the move below empties c.
            const bool switched = c->filterSwitch != nullptr;

            if (! queueChange (std::move (c)))
                return;

            if (switched)
                log ((shadow.solo == b ? "updateSolo, fst:" : "updateFilter, fst:") + juce::String (shadow.solo == b ? 4 : 1));
        }

        // The continuous values need no queued change, but the shadow must hold them, as an
        // activation below builds its filter from s.
        s.type = r.type;
        s.order = r.order;
        s.frequency = r.frequency;
        s.upper = r.upper;
        s.q = r.q;
        s.gain = r.gain;

        if (r.activated != s.activated)
        {
            if (changes.freeSpace() < 1)
            {
                job.requestRun();
                return;
            }

            auto c = newChange (Change::activation);
            c->band = b;
            c->flag = r.activated;
            auto design = s;
            design.activated = r.activated;

            // Only an enabled band joins the filtering at this point and gets a fresh filter.
            // Activating a disabled band sends nothing but the flag.
            if (r.activated && s.enabled)
            {
                c->filters[(size_t) b] = makeBandFilter (design, rate);
                c->designs[(size_t) b] = design;

                // setSoloBand does not ask whether a band is activated, so this band may already
                // be the soloed one.
                if (shadow.solo == b)
                {
                    c->soloFilter = makeSoloFilterFor (design, rate);
                    c->soloDesign = design;
                    c->filterSwitch = std::make_shared<FilterSwitch>();
                }
            }
            else if (! r.activated && s.enabled)
            {
                // A band that is not soloed fades out of the working list. The soloed one ends its
                // solo instead, fading from the solo filter to the remaining bands.
                if (shadow.solo != b)
                {
                    c->bandFadeOut = std::make_shared<BandFadeOut>();
                }
                else
                {
                    c->setWrapper = wrapperOver (&workingList);
                    c->filterSwitch = std::make_shared<FilterSwitch>();
                }
            }

            if (! queueChange (std::move (c)))
                return;

            if (! r.activated && s.enabled && shadow.solo == b)
            {
                // Cleared after the push, and in the shared atomic too, so that the solo step
                // below does not start this solo again.
                shadow.solo = -1;
                soloBand.store (-1);
            }

            s.activated = r.activated;
        }

        if (r.enabled != s.enabled)
        {
            if (changes.freeSpace() < 1)
            {
                job.requestRun();
                return;
            }

            auto c = newChange (Change::enabling);
            c->band = b;
            c->flag = r.enabled;
            // Disabling the soloed band ends the solo even when that band is not activated.
            const bool endsSolo = ! r.enabled && shadow.solo == b;

            if (endsSolo)
            {
                c->setWrapper = wrapperOver (&workingList);
                c->filterSwitch = std::make_shared<FilterSwitch>();
            }
            else if (! r.enabled && s.activated)
            {
                c->bandFadeOut = std::make_shared<BandFadeOut>();
            }

            if (! queueChange (std::move (c)))
                return;

            if (endsSolo)
            {
                shadow.solo = -1;
                soloBand.store (-1);
            }

            s.enabled = r.enabled;
        }
    }

    const int wantedSolo = soloBand.load();

    if (wantedSolo != shadow.solo)
    {
        if (changes.freeSpace() < 1)
        {
            job.requestRun();
            return;
        }

        auto c = newChange (Change::solo);
        c->soloBand = wantedSolo;
        c->filterSwitch = std::make_shared<FilterSwitch>();

        if (wantedSolo >= 0)
        {
            c->soloFilter = makeSoloFilterFor (req[(size_t) wantedSolo], rate);
            c->soloDesign = req[(size_t) wantedSolo];
        }

        // The working list is one end of the fade both when a solo begins and when it ends, so the
        // wrapper is needed either way.
        c->setWrapper = wrapperOver (&workingList);
        // The state applyChange sets for this step while the equaliser is on: 3 leaves solo, 2
        // enters it and 4 moves between solos, so going from band 1 to band 4 logs 4.
        const int state = wantedSolo < 0 ? 3 : (shadow.solo < 0 ? 2 : 4);

        if (! queueChange (std::move (c)))
            return;

        log ("set solo index:" + juce::String (wantedSolo) + "fst:" + juce::String (state)
             + (state == 2 ? ", switching from working filters to solo filter"
                           : state == 4 ? ", switching from solo filter to solo filter"
                                        : ", switching from solo filter to working filters"));
        shadow.solo = wantedSolo;
    }

    // Suspending acts like switching off. Only the combined result is compared, so being both off
    // and suspended causes one fade, not two.
    const bool wantedOn = on.load() && ! suspended.load();

    if (wantedOn != shadow.on)
    {
        if (changes.freeSpace() < 1)
        {
            job.requestRun();
            return;
        }

        auto c = newChange (wantedOn ? Change::fadeIn : Change::fadeOut);

        if (wantedOn)
        {
            c->filtersFadeIn = std::make_shared<FiltersFadeIn>();
        }
        else
        {
            // Carries both ways out, because applyChange chooses by its own solo state:
            // wrapperFrom to wrapperTo without a solo, the solo filter to setWrapper with one.
            // Both end in emptyList.
            c->filterSwitch = std::make_shared<FilterSwitch>();
            c->wrapperFrom = wrapperOver (&workingList);
            c->wrapperTo = wrapperOver (&emptyList);
            c->setWrapper = wrapperOver (&emptyList);
        }

        if (! queueChange (std::move (c)))
            return;

        if (! wantedOn)
            log (shadow.solo < 0 ? "fadeout, fst:5, from working filters to none" : "fadeout, fst:3, from solo filter to none");

        shadow.on = wantedOn;
    }
}

// Plays both roles on the calling thread: it builds like the worker and applies like the audio
// side. Audio processing must therefore be stopped, and the worker's lock is held while the shadow
// is in use.
void KQEQV1::buildAndApplyRebuildNow()
{
    const std::lock_guard<std::recursive_mutex> g (worker.getLock());

    Change* pending = nullptr;

    // Older changes go first, which keeps their order and makes room in the queue for the rebuild.
    // They are deleted directly rather than retired, as this is not the audio thread.
    while (changes.pop (pending))
    {
        applyChange (*pending);
        delete pending;
    }

    rebuildRequests.fetch_add (1);
    buildChanges();

    while (changes.pop (pending))
    {
        applyChange (*pending);
        delete pending;
    }
}

void KQEQV1::setSampleRate (float rate)
{
    // An unchanged rate returns early and costs no rebuild; rates below 20 and non-finite ones
    // leave the old rate in force.
    if (rate == sampleRate.load() || rate < 20.0f || ! std::isfinite (rate))
        return;

    // Must be stored before the rebuild below, which designs every filter from this member.
    sampleRate.store (rate);
    log ("set EQ sample rate:" + juce::String (rate));
    KQEQHistory::setSampleRate (rate);
    crossfade.setSampleRate (rate);
    buildAndApplyRebuildNow();
    sendChangeMessage();
}

//==============================================================================
// Audio side

void KQEQV1::letGo (Change& c, std::shared_ptr<void> p) noexcept
{
    // The bag takes over the reference, so a filter whose last owner this was is freed with the
    // retired change and not on the audio side.
    if (p == nullptr)
        return;

    jassert (c.bag.size() < c.bag.capacity());

    if (c.bag.size() < c.bag.capacity())
        c.bag.push_back (std::move (p));
}

void KQEQV1::letGoList (Change& c, KQFilterList& list) noexcept
{
    for (auto& f : list)
        letGo (c, std::move (f));

    // The loop has left only empty pointers behind, so clearing destroys no filter.
    list.clear();
}

bool KQEQV1::inWorkingList (int b) const noexcept
{
    return audioBands[(size_t) b].activated && audioBands[(size_t) b].enabled;
}

// Refills workingList and workingBands together: entry i of both belongs to the same band, which
// runPiece and fadeOutBand rely on. Bands are entered in ascending order and share their filters
// with bandFilters.
void KQEQV1::rebuildWorkingList (Change& c) noexcept
{
    letGoList (c, workingList);
    workingBands.clear();

    for (int b = 0; b < kNumBands; ++b)
    {
        if (inWorkingList (b) && bandFilters[(size_t) b] != nullptr)
        {
            workingList.push_back (bandFilters[(size_t) b]);
            workingBands.push_back (b);
        }
    }
}

// Makes s the current switch and stores the matching state with it, since runPiece chooses by fst
// which fade object to run.
void KQEQV1::installSwitch (Change& c, std::shared_ptr<FilterSwitch> s, int state) noexcept
{
    letGo (c, std::move (filterSwitch));
    filterSwitch = std::move (s);
    filterSwitch->fade = &crossfade;
    filterSwitch->warmUpElapsed = 0;
    fst.store (state);
}

void KQEQV1::replaceSoloFilter (Change& c, int b) noexcept
{
    if (b != audioSolo || c.soloFilter == nullptr)
        return;

    auto old = std::move (soloFilter);
    soloFilter = c.soloFilter;
    soloDesign = c.soloDesign;

    // With the equaliser off, the filter is exchanged without a fade.
    if (old != nullptr && c.filterSwitch != nullptr && audioOn)
    {
        c.filterSwitch->from = old;
        c.filterSwitch->to = soloFilter;
        installSwitch (c, c.filterSwitch, 4);
    }

    // During a fade the switch holds the old filter too, so it outlives this change and is
    // released along with the switch.
    letGo (c, std::move (old));
}

void KQEQV1::endSolo (Change& c) noexcept
{
    if (audioSolo < 0)
        return;

    // Cleared even when no fade follows, so that state 0 goes back to the working list. soloFilter
    // keeps its pointer, because the fade still starts from it.
    audioSolo = -1;

    if (soloFilter != nullptr && c.setWrapper != nullptr && c.filterSwitch != nullptr && audioOn)
    {
        letGo (c, std::move (setWrapper));
        setWrapper = c.setWrapper;
        c.filterSwitch->from = soloFilter;
        c.filterSwitch->to = setWrapper;
        installSwitch (c, c.filterSwitch, 3);
    }
}

void KQEQV1::fadeOutBand (Change& c, int b) noexcept
{
    if (workingList.empty())
    {
        fst.store (0);
        return;
    }

    int position = -1;

    // The fade needs the place in the list, not the band number: with bands 0, 2 and 5 working,
    // band 2 is at position 1.
    for (size_t i = 0; i < workingBands.size(); ++i)
        if (workingBands[i] == b)
            position = (int) i;

    auto fade = c.bandFadeOut;

    if (fade == nullptr || position < 0 || ! audioOn)
    {
        rebuildWorkingList (c);
        return;
    }

    // Copied before rebuildWorkingList takes the band out, because the fade needs the old list
    // with the band still in it.
    fade->filters.assign (workingList.begin(), workingList.end());
    fade->position = position;
    rebuildWorkingList (c);
    letGo (c, std::move (bandFadeOut));
    bandFadeOut = std::move (fade);
    bandFadeOut->fade = &crossfade;
    crossfade.position = 0;
    fst.store (6);
}

// Carries out one change on the audio side. It expects changes in the order they were queued:
// audioBands and audioSolo then agree with the shadow the worker had when it chose which objects
// to put into c.
void KQEQV1::applyChange (Change& c) noexcept
{
    const int b = c.band;

    switch (c.kind)
    {
        case Change::replaceBand:
        {
            auto& nf = c.filters[(size_t) b];

            if (nf == nullptr)
                break;

            // A fade is needed only if the band is being heard: no solo, in the working list and
            // the equaliser on. Otherwise the filter is swapped directly.
            if (audioSolo < 0 && inWorkingList (b) && c.filterSwitch != nullptr && audioOn)
            {
                letGo (c, std::move (replacedBandFilter));
                replacedBandFilter = std::move (bandFilters[(size_t) b]);
                bandFilters[(size_t) b] = nf;
                // Tells runPiece which band to leave out of its own loop, since the switch takes
                // care of that one.
                c.filterSwitch->band = b;
                c.filterSwitch->from = replacedBandFilter;
                c.filterSwitch->to = nf;
                installSwitch (c, c.filterSwitch, 1);
            }
            else
            {
                letGo (c, std::move (bandFilters[(size_t) b]));
                bandFilters[(size_t) b] = nf;
            }

            // Filter and design must change together, because applyContinuous picks its cast by
            // design.type.
            audioBands[(size_t) b].design = c.designs[(size_t) b];
            replaceSoloFilter (c, b);
            rebuildWorkingList (c);
            break;
        }

        case Change::activation:
        {
            auto& band = audioBands[(size_t) b];
            band.activated = c.flag;

            // A band that is not enabled only records the flag, as it stays outside the working
            // list either way.
            if (c.flag && band.enabled)
            {
                if (c.filters[(size_t) b] != nullptr)
                {
                    letGo (c, std::move (bandFilters[(size_t) b]));
                    bandFilters[(size_t) b] = c.filters[(size_t) b];
                    band.design = c.designs[(size_t) b];
                }

                replaceSoloFilter (c, b);
                rebuildWorkingList (c);
            }
            else if (! c.flag && band.enabled)
            {
                if (b != audioSolo)
                {
                    fadeOutBand (c, b);
                }
                else
                {
                    rebuildWorkingList (c);
                    endSolo (c);
                }
            }
            break;
        }

        case Change::enabling:
        {
            auto& band = audioBands[(size_t) b];
            band.enabled = c.flag;

            if (c.flag)
            {
                // Clears what the filter remembers from when it last ran, which would otherwise be
                // heard as the band rejoins.
                if (bandFilters[(size_t) b] != nullptr)
                    bandFilters[(size_t) b]->reset();

                rebuildWorkingList (c);
            }
            else if (b == audioSolo)
            {
                rebuildWorkingList (c);
                endSolo (c);
            }
            else if (band.activated)
            {
                fadeOutBand (c, b);
            }
            break;
        }

        case Change::solo:
        {
            const int r = c.soloBand;

            if (r == audioSolo)
                break;

            if (r >= 0 && c.soloFilter != nullptr)
            {
                // This may be a leftover from a solo that has already ended, as endSolo keeps the
                // pointer. It serves as the start of a fade only while audioSolo is still set.
                auto old = std::move (soloFilter);
                soloFilter = c.soloFilter;
                soloDesign = c.soloDesign;

                if (audioOn && c.filterSwitch != nullptr)
                {
                    if (audioSolo < 0)
                    {
                        letGo (c, std::move (setWrapper));
                        setWrapper = c.setWrapper;
                        c.filterSwitch->from = setWrapper;
                        c.filterSwitch->to = soloFilter;
                        installSwitch (c, c.filterSwitch, 2);
                    }
                    else
                    {
                        c.filterSwitch->from = old;
                        c.filterSwitch->to = soloFilter;
                        installSwitch (c, c.filterSwitch, 4);
                    }
                }

                letGo (c, std::move (old));
                // Set even while the equaliser is off, so that a later fadeIn starts with the solo
                // filter.
                audioSolo = r;
            }
            else if (r < 0)
            {
                endSolo (c);
            }
            break;
        }

        case Change::fadeIn:
        {
            // These filters have not run while the equaliser was off, so their old state is
            // cleared before they are heard again.
            for (auto& f : workingList)
                f->reset();

            auto fade = c.filtersFadeIn;

            if (fade != nullptr)
            {
                if (audioSolo >= 0 && soloFilter != nullptr)
                {
                    soloFilter->reset();
                    fade->single = soloFilter;
                }
                else
                {
                    fade->filters.assign (workingList.begin(), workingList.end());
                }

                letGo (c, std::move (filtersFadeIn));
                filtersFadeIn = std::move (fade);
                filtersFadeIn->fade = &crossfade;
                crossfade.position = 0;
                fst.store (7);
            }

            audioOn = true;
            break;
        }

        case Change::fadeOut:
        {
            if (c.filterSwitch != nullptr && (audioOn || fadingOut))
            {
                if (audioSolo < 0)
                {
                    c.filterSwitch->from = c.wrapperFrom;
                    c.filterSwitch->to = c.wrapperTo;
                }
                else
                {
                    letGo (c, std::move (setWrapper));
                    setWrapper = c.setWrapper;
                    c.filterSwitch->from = soloFilter;
                    c.filterSwitch->to = setWrapper;
                }

                installSwitch (c, c.filterSwitch, audioSolo < 0 ? 5 : 3);
                // Keeps prepareToProcess returning true although audioOn is cleared next, until
                // runPiece sees the end of the fade.
                fadingOut = true;
            }

            audioOn = false;
            break;
        }

        case Change::rebuild:
        {
            letGoList (c, previousList);

            for (int i = 0; i < kNumBands; ++i)
            {
                letGo (c, std::move (bandFilters[(size_t) i]));
                bandFilters[(size_t) i] = c.filters[(size_t) i];
                audioBands[(size_t) i].design = c.designs[(size_t) i];
                audioBands[(size_t) i].activated = c.designs[(size_t) i].activated;
                audioBands[(size_t) i].enabled = c.designs[(size_t) i].enabled;
            }

            const bool soloed = audioSolo >= 0;

            // previousList receives what is heard now: the solo filter alone during a solo,
            // otherwise the working list. This has to happen before rebuildWorkingList replaces
            // the latter.
            if (soloed)
            {
                audioSolo = -1;
                previousList.push_back (soloFilter);
            }
            else
            {
                previousList.assign (workingList.begin(), workingList.end());
            }

            rebuildWorkingList (c);

            // While off (or fading out through a view of the working list) no switch is needed.
            if (audioOn && c.filterSwitch != nullptr)
            {
                c.filterSwitch->from = c.wrapperFrom;
                c.filterSwitch->to = c.wrapperTo;
                installSwitch (c, c.filterSwitch, soloed ? 3 : 5);
            }
            break;
        }

        default:
            break;
    }
}

// Moves the solo filter to the current range of its band. The range comes from the audio-side
// design, but the casts go by soloDesign, which records the type that soloFilter was built for.
void KQEQV1::updateSoloFilter (int b) noexcept
{
    if (b != audioSolo || soloFilter == nullptr)
        return;

    const auto [low, high] = bandRangeOf (audioBands[(size_t) b].design);
    const float rate = sampleRate.load (std::memory_order_relaxed);

    switch (soloDesign.type)
    {
        case eqLowCut:
        case eqLowShelf:
            static_cast<LHPassFilter*> (soloFilter.get())->setup (rate, high, 6, 1.0f);
            break;
        case eqHighShelf:
        case eqHighCut:
            static_cast<LHPassFilter*> (soloFilter.get())->setup (rate, low, 6, 1.0f);
            break;
        default:
            static_cast<BandPassFilter*> (soloFilter.get())->setup (rate, 6, low, high);
            break;
    }
}

// Takes frequency, upper edge, gain and Q straight from the atomics, without the queue. Type and
// order come from the audio-side design instead, because the settings may already name a type
// whose filter is still waiting in the queue.
void KQEQV1::applyContinuous() noexcept
{
    const float rate = sampleRate.load (std::memory_order_relaxed);

    for (int b = 0; b < kNumBands; ++b)
    {
        auto& d = audioBands[(size_t) b].design;
        const auto& s = settings[(size_t) b];
        const float f = s.frequency.load (std::memory_order_relaxed);
        const float u = s.upper.load (std::memory_order_relaxed);
        const float g = s.gain.load (std::memory_order_relaxed);
        const float q = s.q.load (std::memory_order_relaxed);
        auto* filter = bandFilters[(size_t) b].get();

        // Exact comparison works here, because the design stores the very values that were read
        // last time.
        if ((f == d.frequency && u == d.upper && g == d.gain && q == d.q) || filter == nullptr)
            continue;

        const bool fChanged = f != d.frequency, qChanged = q != d.q, uChanged = u != d.upper;
        // Stored before the filters are set, as updateSoloFilter takes its range from this design.
        d.frequency = f;
        d.upper = u;
        d.gain = g;
        d.q = q;

        if (isBiquadType (d.type))
        {
            static_cast<BiquadFilter*> (filter)->setup (d.type, rate, f, q, g);

            // Q moves the edges of a peak only; bandRangeOf ignores it for the shelves.
            if (fChanged || (qChanged && d.type == eqPeak))
                updateSoloFilter (b);
        }
        else if (d.type == eqLowCut || d.type == eqHighCut)
        {
            // A cut has no gain, so a change of gain alone is recorded without a new setup.
            if (fChanged || qChanged)
                static_cast<LHPassFilter*> (filter)->setup (rate, f, d.order, q);

            if (fChanged)
                updateSoloFilter (b);
        }
        else if (d.type == eqBandPass)
        {
            auto* bp = static_cast<BandPassFilter*> (filter);

            if (fChanged)
            {
                bp->setLowFrequency (f);
                updateSoloFilter (b);
            }

            if (uChanged)
            {
                bp->setHighFrequency (u);

                if (b == audioSolo && soloFilter != nullptr)
                {
                    const auto [low, high] = bandRangeOf (d);
                    static_cast<BandPassFilter*> (soloFilter.get())->setBand (low, high);
                }
            }
        }
    }
}

// Called once per block, before the first piece. When it returns false the equaliser is off with
// no fade left, and the callers leave the block untouched, makeup gain included.
bool KQEQV1::prepareToProcess() noexcept
{
    Change* c = nullptr;

    // A change is popped only if it can be retired afterwards. Otherwise it waits in the queue for
    // the next block, since deleting it here would free memory on the audio thread.
    while (worker.canRetire() && changes.pop (c))
    {
        applyChange (*c);
        worker.retire (c);
        c = nullptr;
    }

    const bool run = audioOn || fadingOut;

    if (run && initialized.load (std::memory_order_relaxed))
        applyContinuous();

    const float db = makeupDb.load (std::memory_order_relaxed);
    // 20 dB gives a factor of 10 and 0 dB gives exactly 1, which runPiece skips; a factor of 0
    // makes it clear the channels.
    makeupFactor = db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
    return run;
}

// Also true when switching off has been asked for but its change has not been applied yet, so
// there is no gap between the request and the start of the fade.
bool KQEQV1::isFadingOut() const noexcept
{
    return fadingOut || (audioOn && ! (on.load (std::memory_order_relaxed) && ! suspended.load (std::memory_order_relaxed)));
}

void KQEQV1::runChained (const KQFilterList& filters, float* const* ch, int n) noexcept
{
    // Neighbouring plain biquads go through the piece together; any other filter in its place between them.
    std::array<BiquadFilter*, kNumBands> chain {};
    int chained = 0;
    const auto flush = [&] {
        BiquadFilter::processChain (chain.data(), chained, ch[0], ch[1], n);
        chained = 0;
    };
    for (auto& f : filters)
    {
        if (f == nullptr)
            continue;
        if (auto* biquad = dynamic_cast<BiquadFilter*> (f.get()); biquad != nullptr && biquad->processesAsPair())
        {
            // The working list has at most one filter per band and so fits the array; this check
            // covers a longer list.
            if (chained == (int) chain.size())
                flush();
            chain[(size_t) chained++] = biquad;
            continue;
        }
        // The biquads collected so far must run before f, or the order of the list would change.
        flush();
        f->process (n, ch);
    }
    flush();
}

void KQEQV1::runPiece (float* const* ch, int numChannels, int n) noexcept
{
    const bool stereo = numChannels >= 2;
    auto run = [&] (RBJFilter* f)
    {
        if (f == nullptr)
            return;

        if (stereo)
            f->process (n, ch);
        else
            f->processMono (n, ch[0]);
    };

    int state = fst.load (std::memory_order_relaxed);

    // A state whose fade object is missing falls back to 0, because the branches below use that
    // object without a check.
    if ((state >= 1 && state <= 5 && filterSwitch == nullptr) || (state == 6 && bandFadeOut == nullptr)
        || (state == 7 && filtersFadeIn == nullptr))
    {
        state = 0;
        fst.store (0);
    }

    switch (state)
    {
        case 0:
            // With no fade running, a solo filter stands in for the whole list. The chained path
            // is taken only for two separate channel buffers.
            if (audioSolo >= 0 && soloFilter != nullptr)
                run (soloFilter.get());
            else if (stereo && ch[0] != ch[1])
                runChained (workingList, ch, n);
            else
                for (auto& f : workingList)
                    run (f.get());
            break;

        case 1:
            // State 1 runs the other bands here and then falls through to the switch, which
            // handles the replaced band. In states 2 to 5 the switch covers everything.
            for (size_t i = 0; i < workingList.size(); ++i)
                if (workingBands[i] != filterSwitch->band)
                    run (workingList[i].get());
            [[fallthrough]];

        case 2:
        case 3:
        case 4:
        case 5:
            if (stereo)
                filterSwitch->process (n, ch);
            else
                filterSwitch->processMono (n, ch[0]);

            if (filterSwitch->isFinished())
            {
                fst.store (0);
                // With this cleared, the next prepareToProcess stops the processing if the
                // equaliser has been switched off.
                fadingOut = false;
            }
            break;

        case 6:
            if (stereo)
                bandFadeOut->process (n, ch);
            else
                bandFadeOut->processMono (n, ch[0]);

            if (bandFadeOut->isFinished())
            {
                fst.store (0);
                fadingOut = false;
            }
            break;

        case 7:
            if (stereo)
                filtersFadeIn->process (n, ch);
            else
                filtersFadeIn->processMono (n, ch[0]);

            if (filtersFadeIn->isFinished())
                fst.store (0);
            break;

        default:
            break;
    }

    // Makeup comes after the filters and fades, with one factor for the whole block.
    if (makeupFactor != 1.0f)
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
        {
            if (makeupFactor == 0.0f)
                juce::FloatVectorOperations::clear (ch[c], n);
            else
                juce::FloatVectorOperations::multiply (ch[c], makeupFactor, n);
        }
}

void KQEQV1::processStereo (juce::dsp::AudioBlock<float>& block) noexcept
{
    // The channel count is tested first, so a block with too few channels leaves the queued
    // changes where they are.
    if (block.getNumChannels() < 2 || ! prepareToProcess())
        return;

    const int total = (int) block.getNumSamples();

    for (int s = 0; s < total; s += kMaxBlock)
    {
        const int n = juce::jmin (kMaxBlock, total - s);
        float* ch[2] = { block.getChannelPointer (0) + s, block.getChannelPointer (1) + s };
        runPiece (ch, 2, n);
    }
}

void KQEQV1::processMono (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() < 1 || ! prepareToProcess())
        return;

    const int total = (int) block.getNumSamples();

    for (int s = 0; s < total; s += kMaxBlock)
    {
        const int n = juce::jmin (kMaxBlock, total - s);
        float* ch[1] = { block.getChannelPointer (0) + s };
        runPiece (ch, 1, n);
    }
}

void KQEQV1::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const bool analyse = analysisOn.load (std::memory_order_relaxed);

    if (analyse && (audioOn || fadingOut))
        feedSpectrum (block, true);

    if (block.getNumChannels() >= 2)
        processStereo (block);
    else
        processMono (block);

    // The flags are read again, because prepareToProcess may have switched the equaliser on or off
    // in between.
    if (analyse && (audioOn || fadingOut))
        feedSpectrum (block, false);
}

//==============================================================================
// Queries

std::pair<float, float> KQEQV1::getBandRange (int band) const noexcept
{
    return bandRangeOf (getBandSettings (band));
}

// Counts activated bands whether or not they are enabled.
int KQEQV1::countActivatedBands() const noexcept
{
    int n = 0;

    for (auto& s : settings)
        n += s.activated.load() ? 1 : 0;

    return n;
}

// Only the activated flag decides whether a band is free; -1 means that all are taken.
int KQEQV1::firstFreeBand() const noexcept
{
    for (int b = 0; b < kNumBands; ++b)
        if (! settings[(size_t) b].activated.load())
            return b;

    return -1;
}

bool KQEQV1::isBandPass (int band) const noexcept { return getBandSettings (band).type == eqBandPass; }

bool KQEQV1::isCutType (int band) const noexcept
{
    const int t = getBandSettings (band).type;
    return t == eqLowCut || t == eqHighCut;
}

// Designs a temporary filter from the settings, so the filters in use are not touched and a band
// that is off still has a curve. This allocates.
void KQEQV1::getBandResponse (int band, const std::vector<float>& w, std::vector<float>& out) const
{
    makeBandFilter (getBandSettings (band), sampleRate.load())->getMagnitudesDb (w, out);
}

float KQEQV1::getBandMagnitudeAt (int band, float p) const
{
    // p is the base-10 logarithm of the frequency in Hz: 3 stands for 1000 Hz.
    return makeBandFilter (getBandSettings (band), sampleRate.load())->getMagnitudeDb (toAngularFrequency (std::pow (10.0f, p)));
}

float KQEQV1::logFrequencyStep (int count) noexcept
{
    // A row of count points has count - 1 gaps; one point or none gives a step of 0 instead of a
    // division by zero.
    return count > 1 ? (kEqAxisLogMax - kEqAxisLogMin) / (float) (count - 1) : 0.0f;
}

float KQEQV1::toAngularFrequency (float hz) const noexcept
{
    // Radians per sample: 1000 Hz at a rate of 48000 gives about 0.131.
    return hz / sampleRate.load() * 6.2831855f;
}

void KQEQV1::computeDisplayFrequencies (int count, std::vector<float>& out) const
{
    // A negative count gives an empty result.
    out.resize ((size_t) juce::jmax (0, count));
    const float step = logFrequencyStep (count);
    const float inverseRate = (float) (1.0 / (double) sampleRate.load());
    float e = kEqAxisLogMin;

    for (int i = 0; i < count; ++i)
    {
        // The points are evenly spaced in log frequency and converted to radians per sample, as in
        // toAngularFrequency.
        out[(size_t) i] = std::pow (10.0f, e) * inverseRate * 6.2831855f;
        e += step;
    }
}
