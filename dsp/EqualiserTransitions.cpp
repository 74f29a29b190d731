/*
 * Runs the outgoing and incoming versions of a signal side by side for one block and crossfades
 * between them. Each run method leaves the outgoing signal in the caller's channels and the
 * incoming one in the scratch buffers, then mix blends the result back into the channels. Progress
 * from block to block lives in the borrowed fade's position.
 */
#include "dsp/EqualiserTransitions.h"

#include <algorithm>
#include <cstring>

namespace
{
    // A null filter is a pass-through: the buffer keeps its input, so a transition can start from
    // or end at no filtering.
    void runFilter (RBJFilter* f, int n, float* const* channels, int numChannels) noexcept
    {
        if (f == nullptr)
            return;

        if (numChannels >= 2)
            f->process (n, channels);
        else
            f->processMono (n, channels[0]);
    }
}

KQEqTransition::KQEqTransition() : left ((size_t) kMaxBlock), right ((size_t) kMaxBlock)
{
    scratch[0] = left.data();
    scratch[1] = right.data();
}

void KQEqTransition::copyToScratch (int n, float* const* channels, int numChannels) noexcept
{
    for (int c = 0; c < std::min (2, numChannels); ++c)
        std::memcpy (scratch[c], channels[c], sizeof (float) * (size_t) n);
}

void KQEqTransition::mix (int n, float* const* channels, int numChannels, int offset) noexcept
{
    if (fade == nullptr)
        return;

    const int c = std::min (2, numChannels);
    juce::dsp::AudioBlock<float> newBlock (scratch, (size_t) c, (size_t) n);
    juce::dsp::AudioBlock<float> out (channels, (size_t) c, (size_t) n);

    if (c >= 2)
        fade->process (newBlock, out, offset);
    else
        fade->processMono (newBlock, out, offset);
}

//==============================================================================
void FilterSwitch::process (int n, float* const* channels) noexcept   { run (n, channels, 2); }
void FilterSwitch::processMono (int n, float* samples) noexcept       { run (n, &samples, 1); }

void FilterSwitch::run (int n, float* const* channels, int numChannels) noexcept
{
    n = std::min (n, kMaxBlock);
    copyToScratch (n, channels, numChannels);
    // Both filters run during the warm-up too, so the new one has built up its state before it is
    // heard.
    runFilter (to.get(), n, scratch, numChannels);
    runFilter (from.get(), n, channels, numChannels);

    int offset = 0;

    if (warmUpElapsed >= 0)
    {
        const int remaining = kWarmUpSamples - warmUpElapsed;

        // Holds the fade at its first step; a position of -1 would make isFinished() report the
        // end during the warm-up.
        if (fade != nullptr)
            fade->position = 0;

        if (n < remaining)
        {
            warmUpElapsed += n;
            return;
        }

        warmUpElapsed = -1;
        // With 512-sample blocks, warmUpElapsed is 2048 after four, so remaining is 157 and the
        // fade covers the last 355 samples of the fifth.
        offset = remaining;
    }

    mix (n, channels, numChannels, offset);
}

//==============================================================================
void BandFadeOut::process (int n, float* const* channels) noexcept   { run (n, channels, 2); }
void BandFadeOut::processMono (int n, float* samples) noexcept       { run (n, &samples, 1); }

void BandFadeOut::run (int n, float* const* channels, int numChannels) noexcept
{
    n = std::min (n, kMaxBlock);

    for (int i = 0; i < (int) filters.size(); ++i)
        if (i != position)
            runFilter (filters[(size_t) i].get(), n, channels, numChannels);

    // The scratch now holds the chain without the leaving filter. That filter runs last, whatever
    // its place in the list, so the two signals differ by it alone.
    copyToScratch (n, channels, numChannels);

    if (position >= 0 && position < (int) filters.size())
        runFilter (filters[(size_t) position].get(), n, channels, numChannels);

    mix (n, channels, numChannels, 0);
}

//==============================================================================
void FiltersFadeIn::process (int n, float* const* channels) noexcept   { run (n, channels, 2); }
void FiltersFadeIn::processMono (int n, float* samples) noexcept       { run (n, &samples, 1); }

void FiltersFadeIn::run (int n, float* const* channels, int numChannels) noexcept
{
    n = std::min (n, kMaxBlock);
    copyToScratch (n, channels, numChannels);

    // A set single filter takes precedence over the list; the channels stay dry as the outgoing
    // signal.
    if (single != nullptr)
        runFilter (single.get(), n, scratch, numChannels);
    else
        for (auto& f : filters)
            runFilter (f.get(), n, scratch, numChannels);

    mix (n, channels, numChannels, 0);
}
