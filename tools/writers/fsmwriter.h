// Writer of a placeable's state machine (3022 "fsm", a GFF of file type "FSM "): "StateCount",
// "InputCount", the structs "StateNames" ("S%d"), "InputNames" ("I%d"), "StateTrans" ("S%d_I%d", -1 for
// none) and "Sound" ("Sound%d"), and "Class". The GFF is laid out here (only the int, string and struct
// field kinds it needs), so the writers stay free of the game's libraries.
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veskwriters
{

struct FsmTransition
{
    std::string from;
    std::string input;
    std::string to;
};

struct Fsm
{
    std::vector<std::string> states;
    std::vector<std::string> inputs;
    // By name; every other entry is -1.
    std::vector<FsmTransition> transitions;
    // One per state (absent: -1).
    std::vector<int32_t> sounds;
    int32_t machineClass = 0;
    // Written instead of the true counts when set, so a test can write a damaged file.
    std::optional<int32_t> stateCountOverride;
    std::optional<int32_t> inputCountOverride;
    // Labels left out of the file ("S1_I0", "StateNames", ...), for damaged files.
    std::vector<std::string> omit;
};

// Throws std::invalid_argument when a transition names an unknown state or input.
Bytes BuildFsm(const Fsm& fsm);

// A generic GFF of int, string and struct fields (nested structs allowed), for the writers' GFF files.
struct GffWriterStruct
{
    struct Field
    {
        std::string label;
        enum class Kind
        {
            Int,
            String,
            Struct
        } kind = Kind::Int;
        int32_t value = 0;
        std::string text;
        // Index into the file's structs for Kind::Struct.
        size_t child = 0;
    };
    uint32_t typeId = 0;
    std::vector<Field> fields;
};

// Struct 0 is the top-level struct (type id -1 is written for it).
Bytes BuildGff(const std::string& fileType, const std::vector<GffWriterStruct>& structs);

} // namespace veskwriters
