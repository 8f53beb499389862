// CRules: the process-wide rules data, first of all the 2DA manager through which every numbered table
// is reached.
//
// So far it owns the 2DA manager (loaded from the master table "2DAs" by Initialize, unloaded by
// Shutdown) and answers the appearance table; factions, animations, the focus-effect table, the gem rules
// and the visual-effect index join it with the combat subsystem.
#pragma once

#include "combat/factions.h"

#include <cstdint>

class C2DA;
class C2DAManager;

class CRules
{
public:
    CRules();
    ~CRules();
    CRules(const CRules&) = delete;
    CRules& operator=(const CRules&) = delete;

    // Creates the 2DA manager and loads every table of "2DAs". 1 when all loaded, else 0 (the tables that
    // loaded stay usable).
    int32_t Initialize();
    // Unloads every table and deletes the manager.
    void Shutdown();

    C2DAManager* Get2DAManager() const { return m_p2DAManager; }
    // Table `index` of the manager, null when absent.
    C2DA* GetTable(int32_t index) const;
    // Table 3, the creature appearance data; asserts when the manager holds no more than 3 tables.
    C2DA* GetAppearanceTable() const;
    // The faction reputations; read by Initialize after the tables, emptied by Shutdown.
    CFactions& GetFactions() { return m_Factions; }
    const CFactions& GetFactions() const { return m_Factions; }
    // The row of the visual-effect table (table 7) whose label is the effect id; -1 when none has it.
    int32_t GetVisualEffectRow(int32_t id) const;

private:
    // First member: the 2DA manager.
    C2DAManager* m_p2DAManager = nullptr;
    CFactions m_Factions;
};

// The rules object; replaced by the service rebuild of every application request.
extern CRules* g_pRules;
