// Builder of 2DA files for tests: the text ("V2.0") and packed ("V2.b") forms of a table described in
// code, through the project's writer (writers/twodawriter.h). The packed writer can corrupt its row
// count, a cell offset, the label terminator or the length, so a test can check that the reader refuses
// the file.
#pragma once

#include "writers/twodawriter.h"

namespace vesktest
{

using veskwriters::Build2DAPacked;
using veskwriters::Build2DAText;
using veskwriters::FitsPacked;
using veskwriters::PackedCorruption;
using veskwriters::PackedLayout;
using veskwriters::TwoDATable;

} // namespace vesktest
