#include "writers/bytes.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace veskwriters
{

namespace fs = std::filesystem;

void PutLE16(Bytes& bytes, size_t offset, uint16_t value)
{
    bytes.at(offset) = uint8_t(value);
    bytes.at(offset + 1) = uint8_t(value >> 8);
}

void PutLE32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; i++)
        bytes.at(offset + i) = uint8_t(value >> (8 * i));
}

void PutName16(Bytes& bytes, size_t offset, const std::string& name)
{
    for (size_t i = 0; i < 16; i++)
        bytes.at(offset + i) = i < name.size() ? uint8_t(name[i]) : 0;
}

void Append(Bytes& bytes, const std::string& data)
{
    bytes.insert(bytes.end(), data.begin(), data.end());
}

void AppendLE16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

void AppendLE32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

void AppendName16(Bytes& bytes, const std::string& name)
{
    const size_t at = bytes.size();
    bytes.resize(at + 16, 0);
    PutName16(bytes, at, name);
}

void WriteBytesToFile(const std::string& path, const std::string& bytes)
{
    const fs::path file(path);
    std::error_code error;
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
