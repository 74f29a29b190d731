#include "tables/ProcessStatics.h"
#include "tables/TableInit.h"

// Shared by every plug-in instance of the host process, alive from library load to unload.
// Lock order: gPluginGlobalLock before gSampleDatabaseCreationLock, because the parameter dispatcher
// (under gPluginGlobalLock in the AAX build) may reach getSampleDatabase. gSampleDatabaseLock is never
// taken on the audio thread.
juce::CriticalSection gPluginGlobalLock ZEV_TABLE_INIT;
juce::CriticalSection gSampleDatabaseCreationLock ZEV_TABLE_INIT;
juce::CriticalSection gSampleDatabaseLock ZEV_TABLE_INIT;
