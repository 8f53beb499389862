// CQorTable: the abstract table of text cells with labelled rows and columns.
//
// A 2DA (C2DA) and a worksheet read from a workbook both offer their contents through this interface, so
// that one can be copied into the other (C2DA::CopyFrom). Rows and columns are numbered from 0; the labels
// are not counted as rows or columns.
#pragma once

#include "base/qorstring.h"

#include <cstdint>

class CQorTable
{
public:
    virtual ~CQorTable() = default;

    virtual int32_t GetColumnCount() const = 0;
    virtual int32_t GetRowCount() const = 0;
    // The text of one cell into `out`. True for a filled cell; false (and a text the implementation
    // chooses, usually "" or a default) for an empty, blank or missing one.
    virtual bool GetCell(int32_t row, int32_t column, CQorString& out) const = 0;
    // The label of one column / row into `out`; false (and "") when there is none.
    virtual bool GetColumnLabel(int32_t column, CQorString& out) const = 0;
    virtual bool GetRowLabel(int32_t row, CQorString& out) const = 0;

protected:
    CQorTable() = default;
    CQorTable(const CQorTable&) = default;
    CQorTable& operator=(const CQorTable&) = default;
};
