#pragma once

class QPDF;

// The writer compresses anew every stream not stored with Flate alone. One whose
// filters it does not decode at the writer's decode level (a JPEG image, say) it
// first reads in vain, then reads again to write it as stored: such streams are
// marked to be written as stored at once. The output is the same, each stream's
// data is read once. For a document built of copied pages, whose objects all
// exist already (none is read from a file by this walk); the write then uses
// decode level none, as writePdfAtomically does.
void markStreamsWrittenAsStored(QPDF& built);
