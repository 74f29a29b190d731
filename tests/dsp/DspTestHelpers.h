#pragma once

// Small helpers shared by the DSP tests: fixture CSV reading, sine generation and measurement.

#include "tests/support/TempHome.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zev::test
{

/** Rows of a committed CSV fixture, header dropped, cells as text. */
inline std::vector<std::vector<std::string>> readFixtureCsv (const char* name)
{
    const auto file = sourceDir().getChildFile ("tests/fixtures/dsp").getChildFile (name);
    std::ifstream in (file.getFullPathName().toStdString());
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool header = true;

    while (std::getline (in, line))
    {
        if (header)
        {
            header = false;
            continue;
        }

        std::vector<std::string> cells;
        std::stringstream s (line);
        std::string cell;

        while (std::getline (s, cell, ','))
            cells.push_back (cell);

        rows.push_back (std::move (cells));
    }

    return rows;
}

/** Frequency from the interpolated upward zero crossings of x between `from` and the end. */
inline double measureFrequency (const std::vector<float>& x, double rate, size_t from)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (size_t i = from + 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);

            if (first < 0.0)
                first = t;

            last = t;
            ++crossings;
        }
    }

    if (crossings < 2)
        return 0.0;

    return (crossings - 1) * rate / (last - first);
}

/** Peak absolute value from `from` on. */
inline float peakFrom (const std::vector<float>& x, size_t from)
{
    float p = 0.0f;

    for (size_t i = from; i < x.size(); ++i)
        p = std::max (p, std::abs (x[i]));

    return p;
}

} // namespace zev::test
