#pragma once

// The process-wide locks: made at library start-up (tables/TableInit.h), alive until unload.

#include <juce_core/juce_core.h>

// Lock order: gPluginGlobalLock may be held while gSampleDatabaseCreationLock is taken (the
// parameter dispatcher can reach the sample database), never the other way round.

extern juce::CriticalSection gPluginGlobalLock;           // AAX parameter dispatch, velocity tables
extern juce::CriticalSection gSampleDatabaseCreationLock; // creation of the process-wide database
extern juce::CriticalSection gSampleDatabaseLock;         // the loaded databases
