// tabfuzz [--runs N] [--seed S] [--out FOLDER] [--kind binary|gpx|gp|score] FILE...: a mutation campaign
// against the Guitar Pro 3 to 5 readers, the GPX and GP containers or the score XML reader. Each run mutates one of the files and reads it; an input that breaks the song's invariants, or
// crashes the reader, is written to the output folder (a crash through a signal handler) to become a fixture.

#include "tools/fuzz/Mutator.h"
#include "tools/tabfuzz/TabFuzzReading.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace
{
// A signal handler receives only the signal number, so the loop hands it the mutant through this
// pointer. It is null before the first run and after the last.
const std::vector<juce::uint8>* current = nullptr;
// Filled before the handlers are installed, so the handler has no string to build and no memory to
// allocate.
char crashPath[4096] = {};

// Keeps to open, write, close, signal and raise, which POSIX allows in a signal handler. Once the
// input is saved the signal is raised again, so the process still ends as a crash.
void onCrash (int signal)
{
    if (current != nullptr && crashPath[0] != 0)
    {
        const int fd = ::open (crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
        {
            [[maybe_unused]] const auto written = ::write (fd, current->data(), current->size());
            ::close (fd);
        }
    }
    // With this handler still installed, the raised signal would come back here instead of ending
    // the process.
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}
} // namespace

int main (int argc, char* argv[])
{
    long long runs = 1000000;
    unsigned seed = 1;
    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile ("tabfuzz-findings");
    std::vector<std::vector<juce::uint8>> corpus;
    auto kind = zev::tabfuzz::InputKind::binary;

    // Whatever matches no option is taken as a corpus file. An option given last without its value
    // therefore ends in "cannot read".
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a == "--runs" && i + 1 < argc)
            runs = juce::String (argv[++i]).getLargeIntValue();
        else if (a == "--seed" && i + 1 < argc)
            seed = (unsigned) juce::String (argv[++i]).getIntValue();
        else if (a == "--kind" && i + 1 < argc)
        {
            const juce::String k (argv[++i]);
            // A word other than gpx, gp or score selects binary.
            kind = k == "gpx" ? zev::tabfuzz::InputKind::gpx
                 : k == "gp" ? zev::tabfuzz::InputKind::gp
                 : k == "score" ? zev::tabfuzz::InputKind::score
                                : zev::tabfuzz::InputKind::binary;
        }
        else if (a == "--out" && i + 1 < argc)
            out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
        {
            juce::MemoryBlock data;
            if (! juce::File::getCurrentWorkingDirectory().getChildFile (a).loadFileAsData (data))
            {
                std::cerr << "cannot read " << a << "\n";
                return 2;
            }
            corpus.emplace_back (static_cast<const juce::uint8*> (data.getData()),
                                 static_cast<const juce::uint8*> (data.getData()) + data.getSize());
        }
    }
    // The loop takes a remainder by corpus.size(), so an empty corpus must stop here.
    if (corpus.empty())
    {
        std::cerr << "usage: tabfuzz [--runs N] [--seed S] [--out FOLDER] [--kind binary|gpx|gp|score] FILE...\n";
        return 2;
    }

    out.createDirectory();
    // The copy leaves the last byte of the zeroed array alone, so even a cut path stays
    // terminated.
    std::strncpy (crashPath, out.getChildFile ("crash-" + juce::String (seed) + ".bin").getFullPathName().toRawUTF8(),
                  sizeof (crashPath) - 1);
    for (const int s : { SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL })
        std::signal (s, onCrash);

    zev::test::Mutator mutator (seed);
    int findings = 0;
    for (long long run = 0; run < runs; ++run)
    {
        // A copy, so that mutations never pile up in the corpus.
        auto input = corpus[(size_t) (mutator.next() % corpus.size())];
        mutator.mutateInPlace (input);
        current = &input;
        // The parity matters to the score kind alone: even runs read as gpx, odd ones as gp.
        if (! zev::tabfuzz::readAndCheck (input, kind, (int) (run % 2)))
        {
            out.getChildFile ("broken-" + juce::String (seed) + "-" + juce::String (run) + ".bin")
                .replaceWithData (input.data(), input.size());
            ++findings;
        }
        if ((run + 1) % 100000 == 0)
            std::cout << (run + 1) << " runs, " << findings << " findings\n" << std::flush;
    }
    current = nullptr;
    std::cout << runs << " runs, " << findings << " findings\n";
    return findings == 0 ? 0 : 1;
}
