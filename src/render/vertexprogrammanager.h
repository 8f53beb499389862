// The vertex program manager: the engine's named vertex programs and the one bound last.
//
// This is the interface the draw paths bind their programs through; vertexprogrammanager.cpp says which
// operations it holds so far and which come with the program loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One named vertex program: its name and the render core's slot of its device objects (0 = none).
class VertexProgram
{
public:
    explicit VertexProgram(const char* name) : m_name(name) {}

    const char* Name() const { return m_name.c_str(); }
    int ShaderId() const { return m_shaderId; }
    void SetShaderId(int id) { m_shaderId = id; }

    // Makes the program current unless it already is, and binds its slot on the device.
    void Bind();

private:
    std::string m_name;
    int m_shaderId = 0;
};

// The process-wide set of vertex programs by name.
class VertexProgramManager
{
public:
    static VertexProgramManager& Get();

    // The program of that name; made (without a device program) on first request.
    VertexProgram* Find(const char* name);

    // Device lifetime: build the programs' device objects / free them. Nothing to build yet.
    void Initialize();
    void Release();

    // Vertex-shader register 94 := (r, g, b, a): the colour the fixed-function-style programs multiply in.
    static void SetColourConstant(float r, float g, float b, float a);

    VertexProgram* GetCurrent() const { return m_pCurrent; }
    void SetCurrent(VertexProgram* program) { m_pCurrent = program; }
    // Forgets the current program so that the next Bind applies its program again.
    void ClearCurrent() { m_pCurrent = nullptr; }

private:
    VertexProgramManager() = default;
    ~VertexProgramManager();

    std::vector<VertexProgram*> m_programs;
    VertexProgram* m_pCurrent = nullptr;
};
