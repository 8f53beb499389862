/*
 * Puts finished byte images on disk, replacing what the file held before. The vector overload
 * copies its bytes into a string and hands them to the string overload, so both fail the same way.
 */
#include "writers/bytes.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace veskwriters
{

namespace fs = std::filesystem;

void WriteBytesToFile(const std::string& path, const std::string& bytes)
{
    const fs::path file(path);
    std::error_code error;
    // The error code keeps a failed creation from throwing here; a folder still missing makes the
    // open below fail instead.
    if (file.has_parent_path())
        fs::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void WriteBytesToFile(const std::string& path, const Bytes& bytes)
{
    WriteBytesToFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string ToSlashPath(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
    {
        if (c == '\\')
            c = '/';
    }
    return out;
}

} // namespace veskwriters
