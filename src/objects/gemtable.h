// CGemTable: the gem rules of the running game, owned by the application and rebuilt with the game
// services before every request.
//
// So far it holds no rows: the gem kinds, their effects and the gem holders join it with the game-object
// model.
#pragma once

#include <cstdint>

class CGemTable
{
public:
    CGemTable() = default;
    ~CGemTable() = default;
    CGemTable(const CGemTable&) = delete;
    CGemTable& operator=(const CGemTable&) = delete;

    // Number of gem kinds known.
    int32_t GetCount() const { return 0; }
};
