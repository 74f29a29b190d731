/*
 * Runs the owner's filters one after another over the same buffer, so a filter hears what the one
 * before it left there; a null or empty list leaves the audio untouched.
 */
#include "dsp/SwitchableFilters.h"

SwitchableFilters::SwitchableFilters (FilterList* list) noexcept : filters (list)
{
    numChannels = 2;
}

void SwitchableFilters::process (int numSamples, float* const* channels)
{
    if (filters == nullptr)
        return;

    const size_t count = filters->size();

    for (size_t i = 0; i < count; ++i)
        (*filters)[i]->process (numSamples, channels);
}

void SwitchableFilters::processMono (int numSamples, float* samples)
{
    if (filters == nullptr)
        return;

    const size_t count = filters->size();

    for (size_t i = 0; i < count; ++i)
        (*filters)[i]->processMono (numSamples, samples);
}
