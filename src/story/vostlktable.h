// CVosTlkTable: the game's talk table: the base talk table with the game's answers to its questions.
//
// So far it answers the build number and the input state from the application; the token resolver (the
// speaker's gender, the player's name, colour tags and control names) joins it with the conversation
// subsystem, and until then a named token keeps the base table's "<UNRECOGNIZED TOKEN>".
#pragma once

#include "base/qortlktable.h"

class CQorIniFile;

class CVosTlkTable : public CQorTlkTable
{
public:
    // `debugIni` is the start-up's debug settings file; it is only read during construction.
    explicit CVosTlkTable(const CQorIniFile* debugIni);
    ~CVosTlkTable() override = default;

    int32_t GetBuildNumber() override;
    int32_t IsCombatInput() override;
    int32_t GetInputState() override;
};
