// Holds the program records by name (made on first request, without a device program), the current-program
// memory, Bind and the colour constant. Loading "shaderpc\%s.vso" in Initialize, the declarations, deleting
// the programs in Release, the light constants of Bind, GetFormatProgram and the skinning helpers come with
// the full vertex program manager.
#include "render/vertexprogrammanager.h"

#include <cstring>

#include "render/d3drender.h"
#include "render/d3drender_shaders.h"

VertexProgramManager& VertexProgramManager::Get()
{
    static VertexProgramManager s_manager;
    return s_manager;
}

VertexProgramManager::~VertexProgramManager()
{
    for (VertexProgram* program : m_programs)
        delete program;
}

VertexProgram* VertexProgramManager::Find(const char* name)
{
    if (!name)
        return nullptr;
    for (VertexProgram* program : m_programs)
    {
        if (std::strcmp(program->Name(), name) == 0)
            return program;
    }
    m_programs.push_back(new VertexProgram(name));
    return m_programs.back();
}

void VertexProgramManager::Initialize()
{
}

void VertexProgramManager::Release()
{
    for (VertexProgram* program : m_programs)
        program->SetShaderId(0);
    m_pCurrent = nullptr;
}

void VertexProgramManager::SetColourConstant(float r, float g, float b, float a)
{
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    if (!device)
        return;
    const float colour[4] = {r, g, b, a};
    device->SetVertexShaderConstantF(94, colour, 1);
}

void VertexProgram::Bind()
{
    VertexProgramManager& manager = VertexProgramManager::Get();
    if (manager.GetCurrent() == this)
        return;
    manager.SetCurrent(this);
    D3DRender::BindVertexProgram(m_shaderId);
}
