#include "riffer/KQRiffer.h"

class KQRiffer::Generator final : public juce::Thread
{
public:
    explicit Generator (KQRiffer& r) : juce::Thread ("Riffer Midi Generator"), riffer (r) {}

    void run() override
    {
        while (! threadShouldExit())
        {
            if (riffer.serveGenerator())
                continue;
            // A chase the audio thread waits for is served within a few milliseconds.
            wait (5);
        }
    }

private:
    KQRiffer& riffer;
};

KQRiffer::KQRiffer() : generator (std::make_unique<Generator> (*this))
{
    generator->startThread();
}

KQRiffer::~KQRiffer()
{
    generator->signalThreadShouldExit();
    generator->notify();
    generator->stopThread (2000);
}

int KQRiffer::getRiffLengthTicks() const noexcept
{
    const int measures = juce::jlimit (1, 256, content.measureCount);
    const int denominator = content.denominator > 0 ? content.denominator : 4;
    const int numerator = content.numerator > 0 ? content.numerator : 4;
    return measures * (1920 / denominator * numerator);
}

void KQRiffer::seekTo (int tick)
{
    tick = juce::jlimit (0, juce::jmax (0, player.getLengthInTicks() - 1), tick);
    prepareChase (tick);
    player.requestSeek (tick);
}

void KQRiffer::prepareChase (int tick)
{
    KQChaseSet chase;
    chase.tick = tick > 0 ? tick : -1;
    player.setPendingChase (std::move (chase));
}

bool KQRiffer::serveGenerator()
{
    const int chaseTick = player.takeChaseRequest();
    if (chaseTick >= 0)
    {
        prepareChase (chaseTick);
        return true;
    }
    player.releaseRetired();
    return false;
}
