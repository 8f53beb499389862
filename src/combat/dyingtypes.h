// The dying-type table: how creatures die, six integers a row, loaded from the "dyingType" table into
// the table the application embeds.
#pragma once

struct CDyingTypeTable;

// Fills the table from columns 1 to 6 of "dyingType" (every cell read as an integer, an empty cell 0);
// frees what it held first. An absent table leaves it empty. 1 when loaded, else 0.
int LoadDyingTypeTable(CDyingTypeTable& table);
// Frees the rows; the table is empty afterwards.
void FreeDyingTypeTable(CDyingTypeTable& table);
