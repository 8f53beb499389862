/*
 * Finds repeated keys by watching the parser at work: a callback keeps a stack of key sets, one
 * for each object still open, and the check for a repeat comes after the parse has succeeded.
 */
#include "databuilder/strictjson.h"

#include "databuilder/twodatext.h"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace veskdata
{

nlohmann::json ParseStrictJson(const std::string& text, const std::string& source)
{
    using nlohmann::json;
    // One set of seen keys per object being read; arrays hold no keys, so they need no entry.
    std::vector<std::set<std::string>> openObjects;
    std::string repeated;
    const json::parser_callback_t watchKeys = [&](int, json::parse_event_t event, json& parsed)
    {
        switch (event)
        {
        case json::parse_event_t::object_start:
            openObjects.emplace_back();
            break;
        case json::parse_event_t::object_end:
            openObjects.pop_back();
            break;
        case json::parse_event_t::key:
            // Keys are compared within the innermost open object only, so {"a": {"a": 1}} passes.
            // The first repeat is kept for the message and parsing goes on, so a later syntax
            // error is reported instead.
            if (!openObjects.back().insert(parsed.get<std::string>()).second && repeated.empty())
                repeated = parsed.get<std::string>();
            break;
        default:
            break;
        }
        return true;
    };
    json result;
    try
    {
        result = json::parse(text, watchKeys);
    }
    catch (const json::exception& error)
    {
        throw ContentError(source + ": not JSON: " + error.what());
    }
    if (!repeated.empty())
        throw ContentError(source + ": the key \"" + repeated + "\" appears twice in one object");
    return result;
}

} // namespace veskdata
