// The riff viewer as a command target: keys, menu commands, the clipboard, quantize and dropped files.

#include "ui/riffer/RiffViewer.h"

void RiffViewer::performMenuCommand (int id)
{
    switch (id)
    {
        case undoCommand: undo(); break;
        case redoCommand: redo(); break;
        case cutCommand: cutSelection(); break;
        case copyCommand: copySelection(); break;
        case duplicateCommand: duplicateSelection(); break;
        case pasteCommand: pasteClipboard(); break;
        case deleteCommand: deleteSelection(); break;
        case clearCommand: clearRiff(); break;
        case selectAllCommand: selectAll(); break;
        default: break;
    }
}

bool RiffViewer::undo() { return false; }
bool RiffViewer::redo() { return false; }
void RiffViewer::copySelection() {}
void RiffViewer::cutSelection() {}
void RiffViewer::pasteClipboard() {}
void RiffViewer::duplicateSelection() {}
void RiffViewer::deleteSelection() {}
void RiffViewer::clearRiff() {}
void RiffViewer::selectAll() {}
void RiffViewer::stepCCPointSelection (bool) {}
void RiffViewer::quantizeSelection (const std::vector<int>&) {}
void RiffViewer::quantizeNoteEnds() {}
void RiffViewer::swingQuantize (int) {}
void RiffViewer::pruneSelection() {}
void RiffViewer::setSelectedCCValue (int) {}
void RiffViewer::extendMeasuresToCover (int) {}
bool RiffViewer::keyPressed (const juce::KeyPress&) { return false; }
bool RiffViewer::isInterestedInFileDrag (const juce::StringArray&) { return false; }
void RiffViewer::filesDropped (const juce::StringArray&, int, int) {}
void RiffViewer::handleDroppedFile (const juce::String&, bool) {}
void RiffViewer::loadDroppedFile (const juce::String&, bool) {}
