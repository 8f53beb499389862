// Builders of the resource archive formats for tests: key files with BIF archives, capsules and resource
// images, byte-exact. They are the project's writers (writers/archivewriter.h), named here as the tests
// know them; each reports where its fields lie so a test can corrupt one with CByteWriter's PatchU32/PatchU16
// and check that the reader refuses it or skips only the bad entry.
#pragma once

#include "writers/archivewriter.h"

namespace vesktest
{

using Bytes = veskwriters::Bytes;

using veskwriters::BifLayout;
using veskwriters::BifResource;
using veskwriters::BuildBif;

using veskwriters::BuildKeyFile;
using veskwriters::KeyEntry;
using veskwriters::KeyLayout;

using veskwriters::BifSpec;
using veskwriters::NamedResource;
using veskwriters::WriteKeyAndBifs;

using veskwriters::BuildCapsule;
using veskwriters::CapsuleLayout;
using veskwriters::CapsuleResource;

using veskwriters::BuildResourceImage;
using veskwriters::ImageLayout;
using veskwriters::ImageResource;

} // namespace vesktest
