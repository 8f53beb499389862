// The master panel's texts for a saved player's alignment and gold.
//
// The talk-table texts are used as formats with one number. They come from data, so they are filled by a
// formatter that takes only one integer conversion ("%d", "%i" or "%u") and "%%"; any other "%" sequence
// stays as it is, so a text cannot make the program read arguments that are not there.
#pragma once

#include "base/qorstring.h"

#include <cstddef>
#include <cstdint>

// The text with its first integer conversion replaced by the value.
CQorString FormatTalkTextWithInt(const CQorString& format, int64_t value);
// The text with its first `count` integer conversions replaced by the values in turn; conversions beyond
// them stay as text.
CQorString FormatTalkTextWithInts(const CQorString& format, const int64_t* values, size_t count);
// The talk table's text of a string reference ("" without a talk table).
CQorString FetchTalkText(int32_t strRef);

// The alignment text for a saved alignment: 127 is neutral (string 130280); below, the evil text 130279
// with the percent ((127 - a) / 102, a clamped at 25 with a log line); above, the good text 130278 with the
// percent ((a - 127) / 103, a clamped at 230 with a log line). `percent` receives the number shown (-1 for
// neutral).
CQorString MasterAlignmentText(int32_t alignment, int32_t* percent = nullptr);
