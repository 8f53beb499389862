// Byte images and files for the writers: little-endian field writers over a byte vector, and a file
// writer that creates the folders above the file. Every writer of this library builds its file in memory
// first, so a caller can inspect or change the bytes before they reach the disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veskwriters
{

using Bytes = std::vector<uint8_t>;

// Little-endian fields written over bytes that already exist (std::out_of_range past the end).
void PutLE16(Bytes& bytes, size_t offset, uint16_t value);
void PutLE32(Bytes& bytes, size_t offset, uint32_t value);
// Writes a name into a 16-byte zero-padded field (longer names are cut at 16 characters).
void PutName16(Bytes& bytes, size_t offset, const std::string& name);

// Appenders for building a file front to back.
void Append(Bytes& bytes, const std::string& data);
void AppendLE16(Bytes& bytes, uint16_t value);
void AppendLE32(Bytes& bytes, uint32_t value);
void AppendName16(Bytes& bytes, const std::string& name);

// Writes the bytes to a real path ('/' separators), creating the folders above it. Throws
// std::runtime_error naming the path when the file cannot be written.
void WriteBytesToFile(const std::string& path, const Bytes& bytes);
void WriteBytesToFile(const std::string& path, const std::string& bytes);

// An alias-style relative path ("Data\\one.bif") with its backslashes turned into '/'.
std::string ToSlashPath(const std::string& path);

} // namespace veskwriters
