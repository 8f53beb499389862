// Byte images and files for the writers: a file writer that creates the folders above the file. Every
// writer of this library builds its file in memory with CByteWriter (base/bytecursor.h) first, so a caller
// can inspect or change the bytes (CByteWriter's patches) before they reach the disk.
#pragma once

#include "base/bytecursor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veskwriters
{

using Bytes = std::vector<uint8_t>;

// Writes the bytes to a real path ('/' separators), creating the folders above it. Throws
// std::runtime_error naming the path when the file cannot be written.
void WriteBytesToFile(const std::string& path, const Bytes& bytes);
void WriteBytesToFile(const std::string& path, const std::string& bytes);

// An alias-style relative path ("Data\\one.bif") with its backslashes turned into '/'.
std::string ToSlashPath(const std::string& path);

} // namespace veskwriters
