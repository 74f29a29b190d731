#pragma once

// The riff model's consistency rules, checked in one place so that every test of the riffer (model, edits,
// undo, files, import) asks the same question after each step.

#include <juce_core/juce_core.h>

class RiffContent;

/** Every broken rule of `content`, one line each; empty when the riff is consistent:
    - every tone note sits exactly once in its pitch lane (0..39) and once in lane 42 + its string (0..3), in
      no other lane; lane 40 holds only legato notes, lane 41 only FX notes;
    - each lane is ordered by begin (string lanes by begin, then pitch index), and its overlap index is
      current;
    - string-chain links are symmetric, join notes of one string lane and never touch a muted note;
    - controller points are ordered by tick, linked to their neighbours both ways and within their lane's
      range; chord blocks are ordered by begin.
    Message thread, or any thread while nothing edits the riff; allocates. */
juce::StringArray checkRiffInvariants (const RiffContent& content);
