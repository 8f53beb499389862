// The vertex program manager: the engine's 62 named vertex programs and the one bound last.
//
// Each program has a name, the vertex declaration it reads, and three flags (lit, light flag, replacement
// of fixed-function processing). Initialize builds the records when a device is made or reset and creates
// each program from its compiled file "shaderpc\<name>.vso" (the file's presence means the program
// exists; the device runs its own code of that name). The render paths pick a program by name, or by
// vertex format for the fixed-function replacements, and make it current with VertexProgram::Bind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/d3d9types.h"

struct MeshNode;

// One named vertex program.
class VertexProgram
{
public:
    explicit VertexProgram(const char* name) : m_name(name) {}

    const char* Name() const { return m_name.c_str(); }
    int ShaderId() const { return m_shaderId; }
    void SetShaderId(int id) { m_shaderId = id; }
    bool IsCreated() const { return m_bCreated; }
    bool IsLit() const { return m_bLit; }
    bool IsFixedFunction() const { return m_bFixedFunction; }
    // The declaration, ending with D3DDECL_END().
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_elements; }

    // Makes the program current unless it already is (with reuse on, a lit program only refreshes constant
    // 13 then), and binds its device program.
    void Bind();
    // Makes the device program from the compiled file's bytes; true when it exists.
    bool CreateFromBytecode(const void* data, uint32_t size);

private:
    friend class VertexProgramManager;

    std::string m_name;
    std::vector<D3DVERTEXELEMENT9> m_elements;
    int m_shaderId = 0;
    int32_t m_nLightMode = 3;
    bool m_bLit = false;
    bool m_bLightFlag = false;
    bool m_bCreated = false;
    bool m_bFixedFunction = false;
};

// The process-wide set of vertex programs by name.
class VertexProgramManager
{
public:
    // Selection flags of SelectFixedFunction.
    enum : uint32_t
    {
        kSelColour = 0x1,
        kSelNormal = 0x2,
        kSelNoTexture = 0x800,
        kSelPosition = 0x10,
        kSelTex1 = 0x1000,
        kSelTex2 = 0x2000,
        kSelTex3 = 0x4000,
        kSelTex4 = 0x8000,
    };

    static VertexProgramManager& Get();

    // The program of that name; a name outside the table gets a record of its own on first request.
    VertexProgram* Find(const char* name);

    // Builds the records and creates the programs whose files exist; nothing when already initialised.
    // The render core calls it when a device is made or reset.
    void Initialize();
    // Frees every created program's device objects and deletes the records; on device release.
    void Release();
    bool IsInitialised() const { return m_bInitialised; }
    // The skinned irradiance program for vertex alpha: its record is named for the vertex-program version
    // it was made for ("...VP1_1" below version 2 or with "ForceShader1"), so the paths take it from here.
    VertexProgram* GetSkinIrradianceVertexAlpha();

    // The replacement of fixed-function processing for a vertex format (selection flags above), or null.
    VertexProgram* SelectFixedFunction(uint32_t flags, bool allowLit);
    // The replacement for a mesh's vertex format, or null.
    VertexProgram* SelectForMesh(const MeshNode* mesh);

    // Vertex-shader register 94 := (r, g, b, a): the colour the fixed-function-style programs multiply in.
    static void SetConstantColour(float r, float g, float b, float a);

    VertexProgram* GetCurrent() const { return m_pCurrent; }
    void SetCurrent(VertexProgram* program) { m_pCurrent = program; }
    // Forgets the current program so that the next Bind applies its program again.
    void ForgetCurrentProgram() { m_pCurrent = nullptr; }
    // With reuse on, binding the current program again only refreshes its constants. Forgets the current.
    void SetProgramReuse(bool on);
    bool GetProgramReuse() const { return m_bReuse; }
    // Forgets the current program and binds none.
    void UnbindVertexProgram();
    // Binds no program but keeps the memory of the current one.
    void BindNoVertexProgram();

private:
    VertexProgramManager() = default;
    ~VertexProgramManager();

    std::vector<VertexProgram*> m_programs;
    // The records by name (the keys view the records' own names): the paths look a program up on every draw.
    std::unordered_map<std::string_view, VertexProgram*> m_byName;
    VertexProgram* m_pCurrent = nullptr;
    bool m_bInitialised = false;
    // The record made for the skinned vertex-alpha irradiance slot; null until initialised.
    VertexProgram* m_pSkinIrradianceVertexAlpha = nullptr;
    bool m_bReuse = false;
};

// Bone slots a skinned program addresses.
constexpr int MaxSkinBones()
{
    return 48;
}
// The first of the three constant registers of a bone slot (clamped to the slots there are).
constexpr int BoneConstantIndex(int bone)
{
    return (bone < 0 ? 0 : bone > 47 ? 47 : bone) * 3;
}
