#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace veskdata
{

// Parses JSON like nlohmann's parser but refuses an object that names one key twice: the plain parser
// keeps the last value silently, so a merge that leaves two blocks of one key would drop content without
// a word. Throws ContentError naming `source` for bad JSON and for a repeated key.
nlohmann::json ParseStrictJson(const std::string& text, const std::string& source);

} // namespace veskdata
