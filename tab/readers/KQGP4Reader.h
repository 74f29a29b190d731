#pragma once

// Reads binary Guitar Pro 4 files: the Guitar Pro 3 layout with lyrics and an octave in the song header, a
// longer chord diagram, second effect bytes for beats and notes, tremolo picking, harmonics and trills.

#include "tab/readers/KQGP3Reader.h"

class KQGP4Reader : public KQGP3Reader
{
public:
    using KQGP3Reader::KQGP3Reader;

    void readSong (KQGPStream& in, TabSong& song) override;

protected:
    int readBeat (KQGPStream& in, int start, TabMeasure& measure, TabTrack& track, int voice) override;
    void readChord (KQGPStream& in, int stringCount, TabBeat& beat) override;
    void readBeatEffects (KQGPStream& in, TabBeat& beat, TabNoteEffect& beatEffect) override;
    void readTremoloBar (KQGPStream& in, TabBeat& beat) override;
    void readMixChange (KQGPStream& in, TabMeasure& measure, TabBeat& beat) override;
    void readNoteEffects (KQGPStream& in, TabNoteEffect& effect) override;
    /** Real Guitar Pro 4 songs mark heavy accents with the bit Guitar Pro 5 uses. */
    int heavyAccentFlag() const noexcept override { return 0x02; }

    virtual void readLyrics (KQGPStream& in, TabSong& song);
    virtual void readTremoloPicking (KQGPStream& in, TabNoteEffect& effect);
    virtual void readHarmonic (KQGPStream& in, TabNoteEffect& effect);
    virtual void readTrill (KQGPStream& in, TabNoteEffect& effect);

    /** The beat flags' chord, text, effects and mix change, shared with the Guitar Pro 5 layout. */
    void readBeatParts (KQGPStream& in, int flags, TabMeasure& measure, TabTrack& track, TabBeat& beat);
    /** The mix change up to its transition bytes; the versions differ around it. */
    void readMixTransitions (KQGPStream& in, TabMeasure& measure, TabMixChange& mix);
    void readAllTracksFlags (KQGPStream& in, TabMixChange& mix);
    bool isVersion5() const;
};
