// Every Guitar Pro 3 to 5 file of the corpus is read and its notes compared with what an independent reader
// found, through the comparison that the score documents share (CorpusComparison.h lists its rules).

#include "tests/tab/readers/CorpusComparison.h"

TEST (GuitarProRealFiles, EveryNoteMatchesTheIndependentReading)
{
    ZEV_SKIP_WITHOUT_GP_CORPUS();
    zev::test::compareWithCorpus (zev::test::gpBinaryFiles(), zev::test::CorpusRules::binary());
}
