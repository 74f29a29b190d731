#include "riffer/KQRiffer.h"

int KQRiffer::getRiffLengthTicks() const noexcept
{
    const int measures = juce::jlimit (1, 256, content.measureCount);
    const int denominator = content.denominator > 0 ? content.denominator : 4;
    const int numerator = content.numerator > 0 ? content.numerator : 4;
    return measures * (1920 / denominator * numerator);
}
