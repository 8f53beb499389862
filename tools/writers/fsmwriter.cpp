/*
 * Lays out a GFF file from a flat list of structs, and builds a state machine's file on top of
 * that. BuildFsm resolves names to numbers, turns the machine into five structs that refer to each
 * other by index, and passes them to BuildGff. BuildGff fills one buffer per section first,
 * because the header needs their final sizes, then writes the header and the buffers in a fixed
 * order.
 */
#include "writers/fsmwriter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace veskwriters
{

Bytes BuildGff(const std::string& fileType, const std::vector<GffWriterStruct>& structs)
{
    std::vector<std::string> labels;
    std::map<std::string, uint32_t> labelIndex;
    Bytes structBytes, fieldBytes, labelBytes, dataBytes, indexBytes;
    CByteWriter structOut(structBytes), fieldOut(fieldBytes), labelOut(labelBytes), dataOut(dataBytes),
        indexOut(indexBytes);
    uint32_t fieldCount = 0;
    for (size_t s = 0; s < structs.size(); ++s)
    {
        const GffWriterStruct& record = structs[s];
        const uint32_t firstField = fieldCount;
        for (const GffWriterStruct::Field& field : record.fields)
        {
            // A label used by several fields is stored once and shared. The lookup compares the
            // full label while only 16 characters are written, so labels that differ later than
            // that get separate entries with the same text.
            auto found = labelIndex.find(field.label);
            if (found == labelIndex.end())
            {
                found = labelIndex.emplace(field.label, uint32_t(labels.size())).first;
                labels.push_back(field.label);
                labelOut.WritePaddedString(field.label.substr(0, 16), 16);
            }
            uint32_t type = 5;
            uint32_t data = uint32_t(field.value);
            if (field.kind == GffWriterStruct::Field::Kind::String)
            {
                type = 10;
                // Taken before the text is appended, so it is the offset of this string's length
                // word within the data section.
                data = uint32_t(dataBytes.size());
                dataOut.WriteU32(uint32_t(field.text.size()));
                dataOut.WriteString(field.text);
            }
            else if (field.kind == GffWriterStruct::Field::Kind::Struct)
            {
                type = 14;
                // The child is a position in the caller's list, which is also its position in the
                // struct section, so it needs no translation.
                data = uint32_t(field.child);
            }
            fieldOut.WriteU32(type).WriteU32(found->second).WriteU32(data);
            ++fieldCount;
        }
        const uint32_t count = uint32_t(record.fields.size());
        uint32_t structData = firstField;
        // What the data word means depends on the field count. With several fields it is a byte
        // offset into the index section, with one it is the field's own number, with none it is
        // all ones. If struct 0 has three fields and struct 1 has one, struct 0 stores offset 0,
        // where 0, 1, 2 are listed, and struct 1 stores 3.
        if (count > 1)
        {
            structData = uint32_t(indexBytes.size());
            for (uint32_t i = 0; i < count; ++i)
                indexOut.WriteU32(firstField + i);
        }
        else if (count == 0)
            structData = 0xFFFFFFFFu;
        structOut.WriteU32(s == 0 ? 0xFFFFFFFFu : record.typeId).WriteU32(structData).WriteU32(count);
    }
    Bytes out;
    CByteWriter writer(out);
    std::string type = fileType;
    type.resize(4, ' ');
    writer.WriteString(type).WriteString("V3.2");
    // The header is 8 bytes of type and version plus six pairs of offset and count, 8 bytes each:
    // 8 + 48 = 56.
    uint32_t offset = 56;
    const Bytes* sections[6] = {&structBytes, &fieldBytes, &labelBytes, &dataBytes, &indexBytes, nullptr};
    // The first three counts are entries, the data and index counts are bytes. The order must
    // match the section pointers above. The sixth section stays empty and its offset is the end of
    // the file.
    const uint32_t counts[6] = {uint32_t(structs.size()), fieldCount, uint32_t(labels.size()),
                                uint32_t(dataBytes.size()), uint32_t(indexBytes.size()), 0};
    for (int i = 0; i < 6; ++i)
    {
        writer.WriteU32(offset).WriteU32(counts[i]);
        offset += sections[i] != nullptr ? uint32_t(sections[i]->size()) : 0;
    }
    for (int i = 0; i < 5; ++i)
        writer.WriteBytes(sections[i]->data(), sections[i]->size());
    return out;
}

namespace
{
// Finds the first match, so a duplicated name resolves to its earliest position; the kind of name
// goes into the error text.
size_t FsmNameIndex(const std::vector<std::string>& names, const std::string& name, const char* what)
{
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        throw std::invalid_argument(std::string("unknown ") + what + " \"" + name + "\"");
    return size_t(it - names.begin());
}
} // namespace

Bytes BuildFsm(const Fsm& fsm)
{
    using Field = GffWriterStruct::Field;
    const size_t states = fsm.states.size();
    const size_t inputs = fsm.inputs.size();
    // One row per state and one column per input: with three inputs, state 1 and input 2 land at 1
    // * 3 + 2 = 5. A later transition for the same pair replaces the earlier one.
    std::vector<int32_t> table(states * inputs, -1);
    for (const FsmTransition& t : fsm.transitions)
        table[FsmNameIndex(fsm.states, t.from, "state") * inputs + FsmNameIndex(fsm.inputs, t.input, "input")] =
            int32_t(FsmNameIndex(fsm.states, t.to, "state"));
    auto kept = [&](const std::string& label) {
        return std::find(fsm.omit.begin(), fsm.omit.end(), label) == fsm.omit.end();
    };
    // Sized in full before the reference to struct 0 is taken, since growing the vector later
    // would leave that reference dangling.
    std::vector<GffWriterStruct> structs(5);
    GffWriterStruct& top = structs[0];
    auto intField = [](const std::string& label, int32_t value) {
        Field f;
        f.label = label;
        f.value = value;
        return f;
    };
    auto textField = [](const std::string& label, const std::string& text) {
        Field f;
        f.label = label;
        f.kind = Field::Kind::String;
        f.text = text;
        return f;
    };
    auto structField = [](const std::string& label, size_t child) {
        Field f;
        f.label = label;
        f.kind = Field::Kind::Struct;
        f.child = child;
        return f;
    };
    // An override changes only the number written; the name and transition structs still follow
    // the real lists.
    if (kept("StateCount"))
        top.fields.push_back(intField("StateCount", fsm.stateCountOverride.value_or(int32_t(states))));
    if (kept("InputCount"))
        top.fields.push_back(intField("InputCount", fsm.inputCountOverride.value_or(int32_t(inputs))));
    const char* structLabels[4] = {"StateNames", "InputNames", "StateTrans", "Sound"};
    // Label i belongs to struct i + 1, so the two orders must stay in step. Omitting a label drops
    // only the reference; the struct itself is still written.
    for (size_t i = 0; i < 4; ++i)
        if (kept(structLabels[i]))
            top.fields.push_back(structField(structLabels[i], i + 1));
    for (size_t s = 0; s < states; ++s)
        if (kept("S" + std::to_string(s)))
            structs[1].fields.push_back(textField("S" + std::to_string(s), fsm.states[s]));
    for (size_t i = 0; i < inputs; ++i)
        if (kept("I" + std::to_string(i)))
            structs[2].fields.push_back(textField("I" + std::to_string(i), fsm.inputs[i]));
    for (size_t s = 0; s < states; ++s)
        for (size_t i = 0; i < inputs; ++i)
        {
            const std::string label = "S" + std::to_string(s) + "_I" + std::to_string(i);
            if (kept(label))
                structs[3].fields.push_back(intField(label, table[s * inputs + i]));
        }
    // A state past the end of the sounds list gets no field at all.
    for (size_t s = 0; s < states; ++s)
        if (s < fsm.sounds.size() && kept("Sound" + std::to_string(s)))
            structs[4].fields.push_back(intField("Sound" + std::to_string(s), fsm.sounds[s]));
    if (kept("Class"))
        top.fields.push_back(intField("Class", fsm.machineClass));
    return BuildGff("FSM ", structs);
}

} // namespace veskwriters
