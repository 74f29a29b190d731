#pragma once

// Reads binary Guitar Pro 5 files: page setup and tempo name in the song header, padding in measure headers
// and tracks, two voices per measure, new note and grace flags, a richer mix change and artificial harmonics
// given as a note name. "v5.00" files are one layout variant, every later version the other.

#include "tab/readers/KQGP4Reader.h"

class KQGP5Reader : public KQGP4Reader
{
public:
    using KQGP4Reader::KQGP4Reader;

    void readSong (KQGPStream& in, TabSong& song) override;

protected:
    void readSongInfo (KQGPStream& in, TabSong& song) override;
    TabMeasureHeader readMeasureHeader (KQGPStream& in, int index, TabTimeSignature& signature, TabSong& song) override;
    void readTracks (KQGPStream& in, TabSong& song, int count, const ChannelTable& channels) override;
    void readMeasure (KQGPStream& in, TabMeasure& measure, TabTrack& track, int& layoutX) override;
    int readBeat (KQGPStream& in, int start, TabMeasure& measure, TabTrack& track, int voice) override;
    void readChord (KQGPStream& in, int stringCount, TabBeat& beat) override;
    void readMixChange (KQGPStream& in, TabMeasure& measure, TabBeat& beat) override;
    void readNote (KQGPStream& in, TabNote& note, const TabString& string, TabTrack& track, TabNoteEffect& effect) override;
    void readGrace (KQGPStream& in, TabNoteEffect& effect) override;
    void readHarmonic (KQGPStream& in, TabNoteEffect& effect) override;

    virtual void readPageSetup (KQGPStream& in, TabSong& song);

    bool isFirstVariant() const { return versionText == "FICHIER GUITAR PRO v5.00"; }
};
