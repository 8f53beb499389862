// CQorTlkFile and CQorTlkTable: the talk table, the game's numbered and localized texts, and the expansion of
// the <tokens> written inside them.
//
// A talk-table file ("TLK " "V4.0", resource type 2018) is read on demand, one entry at a time:
//
//   header, 32 bytes: 0 "TLK "; 4 "V4.0"; 8 uint32 language number (0 English, 1 French, 2 German,
//                     3 Italian, 4 Spanish); 12..15 unused; 16 uint32 file offset of the entry table;
//                     20..31 unused
//   entry n, 10 bytes at entry-table offset + 10 * n: uint32 entry value, uint32 file offset of the text,
//                     uint16 text length in bytes (texts carry no terminator)
//
// Every offset and length is checked against the file's size before it is used, so a truncated or corrupt
// file fails the entries it cannot hold instead of reading past its end.
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <vector>

class CQorFile;

// Resource type of talk-table files ("tlk").
constexpr uint16_t QOR_RESTYPE_TLK = 2018;

// One fetched entry: its text and the number kept with it (-1: none).
struct CQorTlkResult
{
    CQorString m_sText;
    int32_t m_nEntryValue = -1;
};

// CQorTlkFile: one open talk-table file, its 32-byte header and its size. The file stays open while the
// table uses it; entries and texts are read from it on demand.
class CQorTlkFile
{
public:
    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kEntrySize = 10;

    // Opens `name` (an alias path without extension) for reading. IsOpen() tells whether that worked.
    explicit CQorTlkFile(const CQorString& name);
    ~CQorTlkFile();

    CQorTlkFile(const CQorTlkFile&) = delete;
    CQorTlkFile& operator=(const CQorTlkFile&) = delete;

    bool IsOpen() const;

    // Reads the header and checks it: 32 bytes must be there, begin with "TLK ", and the entry table must
    // start inside the file. The version is checked by each fetch, not here.
    bool ReadHeader();

    // True when the header's version is "V4.0", the only layout the entries above describe.
    bool HasSupportedVersion() const;
    // Header bytes 8..11: the language of the texts. The field is 32 bits wide; values above 0x7FFFFFFF
    // come out negative, which no caller takes for English.
    int32_t GetLanguageNumber() const;
    uint32_t GetEntryTableOffset() const;
    uint32_t GetFileSize() const { return m_nFileSize; }
    const uint8_t* GetHeader() const { return m_aHeader; }

    // Whether the whole 10-byte entry of `index` lies inside the file.
    bool HasEntry(uint32_t index) const;
    // Reads entry `index`; false when it is not inside the file or cannot be read whole.
    bool ReadEntry(uint32_t index, uint32_t& value, uint32_t& textOffset, uint16_t& textLength);
    // Reads `length` bytes of text at `offset`; false (and `out` left alone) when they do not all lie inside
    // the file or the read comes up short.
    bool ReadText(uint32_t offset, uint16_t length, CQorString& out);

private:
    CQorFile* m_pFile = nullptr;
    uint8_t m_aHeader[kHeaderSize] = {};
    uint32_t m_nFileSize = 0;
    std::vector<char> m_aScratch;
};

// One row of the "StringTokens" 2DA: a named token that the token handler turns into text.
struct CQorStringToken
{
    uint32_t m_nHash = 0;      // CrcText of the name
    CQorString m_sName;        // column 0
    int32_t m_nActionCode = 0; // column 1: what the handler does
    int32_t m_nValueA[4] = {}; // columns 3..6: usually string references, [0] neutral, [gender] per gender
    int32_t m_nValueB = 0;     // column 2
};

// A custom token: a number the game sets a text for ("<CUSTOM7>").
struct CQorKeyedString
{
    uint32_t m_nKey = 0;
    CQorString m_sValue;
};

// CQorTlkTable: the talk table. It holds one file per gender of the listener (0 male, 1 female; the female
// file falls back to the male one), fetches the text of a string reference for the current gender, and
// expands the tokens in angle brackets: custom tokens the game sets by number, and the named tokens of the
// "StringTokens" 2DA, whose text the game's talk table supplies by overriding HandleToken.
//
// One talk table is created at start-up, loaded once and handed to the base services object, through which
// localized strings (CQorLocString) reach it. Callers set the gender before each fetch.
class CQorTlkTable
{
public:
    // The token value a token starts with, and keeps when nothing recognises it.
    static constexpr const char* kUnrecognizedToken = "<UNRECOGNIZED TOKEN>";
    // Texts of the reference kTextVariantRef come from one of three references chosen by the text variant
    // (the wording that fits the input device in use).
    static constexpr int32_t kTextVariantRef = 95746;
    static constexpr int32_t kTextVariantRefs[3] = {130679, 130677, 130678};

    CQorTlkTable();
    virtual ~CQorTlkTable();

    CQorTlkTable(const CQorTlkTable&) = delete;
    CQorTlkTable& operator=(const CQorTlkTable&) = delete;

    // ---- Overridden by the game's talk table; the base answers nothing ----

    // Called by ParseTokens for a named token found in "StringTokens"; `value` arrives holding
    // "<UNRECOGNIZED TOKEN>" and holds the token's text on return. May set or clear m_bSuppressText.
    virtual void HandleToken(const CQorStringToken& token, CQorString& value);
    virtual int32_t GetBuildNumber();
    virtual int32_t IsCombatInput();
    // The active area's tag, or null.
    virtual const char* GetAreaTag();
    virtual int32_t GetAreaIndex();
    virtual int32_t GetInputState();

    // ---- Loading ----

    // Opens `name` for gender 0 and `name` + "F" for gender 1 (the male file serves both when there is no
    // female one) and builds the token records from "StringTokens". False when the male file is missing or
    // either file's header is bad; the table then has no files.
    bool Load(const CQorString& name);
    // Closes both files (once when they are the same).
    void Close();

    // ---- Fetching ----

    // 0 male, 1 female; callers set it before each fetch. A fetch for the female file that misses falls
    // back to the male file and leaves the gender at 0.
    void SetGender(uint8_t gender) { m_nGender = gender; }
    uint8_t GetGender() const { return m_nGender; }

    // The text and entry value of `strRef` for the current gender, tokens expanded when `parseTokens` is
    // set. Reference -1 gives "" and true. Failures give "", entry value -1 and false. `cache` is the flag a
    // CQorLocString carries; it changes nothing here. Virtual so that a stand-in table can answer instead.
    virtual bool Fetch(int32_t strRef, CQorTlkResult& result, int parseTokens, int cache);
    // Sets the gender and fetches without token expansion; `out` gets the text (empty on failure).
    CQorString& FetchString(CQorString& out, int32_t strRef, int cache, uint8_t gender);

    // ---- Tokens ----

    // Expands the tokens of `text` in place: "<<" gives "<", "<CUSTOMn>" the custom token n, any other
    // "<name>" the token handler's text for the "StringTokens" row of that name; anything unknown reads
    // "<UNRECOGNIZED TOKEN>". A text without "<" is left as it is.
    void ParseTokens(CQorString& text);
    // Sets (or adds) custom token `number`; negative numbers are ignored.
    void SetCustomToken(int32_t number, const CQorString& value);
    // The value of custom token `number`, or null when it was never set.
    const CQorString* GetCustomToken(int32_t number) const;
    // The "StringTokens" row of that exact name (case-sensitive), or null.
    const CQorStringToken* FindToken(const char* name, uint32_t length) const;
    const std::vector<CQorStringToken>& GetTokens() const { return m_aTokens; }

    // ---- Other state ----

    // 0, 1 or 2, chosen at start-up from the kind of input device in use.
    void SetTextVariant(int32_t variant);
    int32_t GetTextVariant() const { return m_nTextVariant; }

    // The language number in the male file's header (see the file layout above); -1 when no table is loaded.
    int32_t GetLanguageNumber() const;
    // The file that serves `gender` (0 or 1), or null.
    CQorTlkFile* GetFile(uint8_t gender) const { return gender < 2 ? m_pFiles[gender] : nullptr; }

    // Member order follows the object's description.
    CQorTlkFile* m_pFiles[2] = {nullptr, nullptr};
    uint8_t m_nGender = 0;
    std::vector<CQorStringToken> m_aTokens;       // sorted by hash, ascending
    std::vector<CQorKeyedString> m_aCustomTokens; // sorted by number, ascending, no duplicates
    // While set, token expansion drops the literal text between tokens; the token handler sets and clears it.
    int32_t m_bSuppressText = 0;
    // The last fetch, remembered with the file it came from so that another gender's file is read afresh.
    int32_t m_nLastRef = -1;
    int32_t m_nLastEntryValue = -1;
    CQorString m_sLastText;
    const CQorTlkFile* m_pLastFile = nullptr;
    int32_t m_nTextVariant = 0;
    // Set by whoever expands a text, read by the token handler: conversation lines drop colour tags
    // (strip-markup) and some texts drop the words a colour token marks (hide-marked-text).
    int32_t m_bStripMarkup = 0;
    int32_t m_bHideMarkedText = 0;
    // How control-name tokens are named: 1 names the controller's controls, anything else the bindings.
    int32_t m_nInputPromptMode = 0;

private:
    // Builds the sorted token records from the "StringTokens" 2DA.
    void LoadTokens();
    // Forgets the last fetch (files changed, or the variant that shapes a text did).
    void ForgetLastFetch();
    // Opens and checks one file; null (with the file closed) when it is missing or its header is bad.
    // `bad` tells the two apart.
    static CQorTlkFile* OpenFile(const CQorString& name, bool& bad);
};
