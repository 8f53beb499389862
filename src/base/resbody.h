// Resource classes that need nothing more than their bytes: the body is the whole data. Each class
// below only fixes the spare room the resource manager leaves around the data, which is where holders
// stamp their back reference (6 bytes in front, or 10 bytes after).
#pragma once

#include "base/res.h"

#include <cstdint>

constexpr uint16_t RESTYPE_MDL = 2002;
constexpr uint16_t RESTYPE_TXI = 2022;
constexpr uint16_t RESTYPE_LYT = 3000;
constexpr uint16_t RESTYPE_VIS = 3001;
constexpr uint16_t RESTYPE_LIP = 3004;
constexpr uint16_t RESTYPE_MAT = 3010;
constexpr uint16_t RESTYPE_MAB = 3011;
constexpr uint16_t RESTYPE_MDX = 3016;
constexpr uint16_t RESTYPE_BIP = 3028;

// CResBody: a plain-body resource; the body pointer and size are valid while the resource is demanded.
class CResBody : public CRes
{
public:
    ~CResBody() override = default;

    int OnResourceFreed() override;
    int OnResourceServiced() override;

    void* GetBody() const { return m_pBody; }
    uint32_t GetBodySize() const { return m_nBodySize; }

protected:
    int32_t m_bParsed = 0;
    uint32_t m_nBodySize = 0;
    void* m_pBody = nullptr;
};

// Visibility file (3001 "vis"); stamped in front.
class CResVIS : public CResBody
{
public:
    CResVIS() { m_bPrefixSpace = 1; }
};

// Material text (3010 "mat"); stamped in front.
class CResMAT : public CResBody
{
public:
    CResMAT() { m_bPrefixSpace = 1; }
};

// Binary material (3011 "mab"); stamped in front.
class CResMAB : public CResBody
{
public:
    CResMAB() { m_bPrefixSpace = 1; }
};

// Texture information text (2022 "txi"); stamped in front.
class CResTXI : public CResBody
{
public:
    CResTXI() { m_bPrefixSpace = 1; }
};

// Model vertex data (3016 "mdx"); stamped after the data.
class CResMDX : public CResBody
{
public:
    CResMDX() { m_bSuffixSpace = 1; }
};

// Model (2002 "mdl") as the base library hands it to the engine; stamped in front.
class CResMDL : public CResBody
{
public:
    CResMDL() { m_bPrefixSpace = 1; }
};

// Layout text (3000 "lyt").
class CResLYT : public CResBody
{
};

// Lip-sync text (3004 "lip").
class CResLIP : public CResBody
{
};

// Lip-sync table in binary form (3028 "bip").
class CResBIP : public CResBody
{
};
