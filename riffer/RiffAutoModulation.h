#pragma once

// The randomness of the automatic modulation curve. It has a generator of its own, a process-wide MT19937
// seeded once from the system's random source, so that it never touches the sequence the audio thread draws
// from; each draw holds the generator's mutex, so calls from several threads cannot corrupt it. Not the audio
// thread.

#include <cstdint>

/** A uniform integer in 0..n (0 for n below 1). */
int randomInt (int n);

/** Restarts the generator from `seed`: tests that replay the same curves. */
void seedModulationRandom (std::uint32_t seed);

/** The depth a modulation region takes when the next region has the same one: a near depth drawn at random,
    never below 15. */
int varyModulationDepth (int depth);
