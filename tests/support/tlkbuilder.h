// Builder of talk-table files ("TLK " "V4.0") for tests, through the project's writer
// (writers/tlkwriter.h). The layout it returns names every field, so a test can corrupt an offset or a
// length with CByteWriter's PatchU32 / PatchU16 (base/bytecursor.h) or cut the file short, and check that the
// reader refuses it.
#pragma once

#include "support/archivebuilder.h"
#include "writers/tlkwriter.h"

namespace vesktest
{

using veskwriters::BuildTlk;
using veskwriters::TlkEntry;
using veskwriters::TlkLayout;
using veskwriters::TlkOptions;
using veskwriters::WriteTlk;

} // namespace vesktest
