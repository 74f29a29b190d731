#pragma once

// A set of the owner's filters run in series as one RBJFilter. The list is the owner's; the
// composite neither owns nor fades it.

#include "dsp/RBJFilter.h"

#include <memory>
#include <vector>

class SwitchableFilters : public RBJFilter
{
public:
    using FilterList = std::vector<std::shared_ptr<RBJFilter>>;

    /** The list must outlive the composite. Any thread. */
    explicit SwitchableFilters (FilterList* list) noexcept;

    /** Every listed filter in order, in place. Audio thread; no allocation. */
    void process (int numSamples, float* const* channels) override;
    void processMono (int numSamples, float* samples) override;

    /** Do nothing: the owner queries and resets the listed filters themselves. */
    void processChannel (int, const float*, float*, int) override {}
    void getMagnitudesDb (const std::vector<float>&, std::vector<float>&) override {}
    float getMagnitudeDb (float) override { return 0.0f; }
    void reset() override {}

    FilterList* getList() const noexcept { return filters; }

private:
    FilterList* filters;
};
