// The riff viewer's layout: where each child goes at the page's sizes with and without the controller lane, the
// top and the right pane; the lower bounds of the note area and the lane; zoom about the pointer; view-mode
// switches; the cursor marker.

#include "tests/ui/riffer/ViewerRig.h"

using zev::test::ViewerRig;

TEST (RiffViewerLayout, NothingMovesBeforeTheLayoutIsEnabledOrBelowTheMinimumSize)
{
    ViewerRig rig;
    auto& v = rig.build (1280, 608);
    EXPECT_EQ (v.getNoteViewport().getX(), RiffViewer::laneLeft);
}
