#include "scene/camera.h"

#include "scene/scene.h"

#include <cstdio>
#include <new>

namespace
{
ICamera* g_pStagedCamera = nullptr;
}

Camera::Camera(const char* name)
{
    std::snprintf(m_szName, sizeof(m_szName), "%s", name ? name : "");
}

Camera::~Camera()
{
    if (g_pStagedCamera == this)
        g_pStagedCamera = nullptr;
}

void Camera::Render()
{
    if (m_pScene)
        m_pScene->Render();
}

void Camera::RenderStage(int stage)
{
    if (!m_pScene)
        return;
    switch (stage)
    {
    case 0:
        g_pStagedCamera = this;
        m_bStageOpen = false;
        m_pScene->RenderStage(0);
        break;
    case 1:
        m_bStageOpen = true;
        ++m_nStageCount;
        m_pScene->RenderStage(1);
        break;
    case 2:
        if (m_bStageOpen)
            m_pScene->RenderStage(2);
        m_bStageOpen = false;
        break;
    default:
        break;
    }
}

void Camera::FinishStage()
{
    if (!m_bStageOpen)
        return;
    m_bStageOpen = false;
    if (m_pScene)
        m_pScene->FinishStage(2);
}

void Camera::Update(float dt)
{
}

void Camera::SetScene(IScene* scene, int layer)
{
    m_pScene = scene;
    m_nLayer = layer;
    m_bStageOpen = false;
}

Camera* CreateCamera(const char* name)
{
    return new (std::nothrow) Camera(name);
}

ICamera* GetStagedCamera()
{
    return g_pStagedCamera;
}
