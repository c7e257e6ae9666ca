// The object-placement steps of the segment set-up: the level's "objects" records,
// then the cells of the areas in "objects" mode filled from their object pools.
// Both run after the ground, the paths and the cell lists of the segment exist.
#pragma once

class AWorldSegment;
class AWorldSegmentData;

// Every "objects" record whose parent is "global", then every other one, each group
// in file order.
void placeLevelPoolEntries(AWorldSegment& segment, AWorldSegmentData& level);
// The areas in "objects" mode, highest priority first, hand their resolved pool
// copies to their open cells inside their ellipse (and height range); the cells
// are then filled in cell order. The copies live only for this step.
void fillObjectAreas(AWorldSegment& segment, AWorldSegmentData& level);
