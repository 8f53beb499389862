// Builders of the image resource formats for tests: TGA images (types 1, 2, 3, 9, 10, with run-length
// packets written by hand or encoded) and binary textures with their 128-byte header, through the
// project's writer (writers/imagewriter.h).
#pragma once

#include "support/archivebuilder.h"
#include "writers/imagewriter.h"

namespace vesktest
{

using veskwriters::AppendRlePacketRaw;
using veskwriters::AppendRlePacketRepeat;
using veskwriters::BuildTga;
using veskwriters::BuildTxb;
using veskwriters::EncodeRle;
using veskwriters::kTxbPixelSizeField;
using veskwriters::TgaImage;
using veskwriters::TxbImage;

} // namespace vesktest
