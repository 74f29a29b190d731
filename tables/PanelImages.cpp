#include "tables/PanelImages.h"
#include "tables/TableInit.h"

// The effect panel's texture pool starts from this null image.
const juce::Image kFxPanelPoolImage ZEV_TABLE_INIT;
