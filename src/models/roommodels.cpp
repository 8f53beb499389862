#include "models/roommodels.h"

#include <cmath>
#include <cstring>

#include "base/qordebug.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "platform/crt/crt.h"
#include "render/texture.h"
#include "models/modelmaterials.h"
#include "scene/grass.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"

namespace
{
// Rotations with w exactly ±1 are the identity: the rotation is skipped for them, as the data expects.
bool IsUnturned(const Quaternion& q)
{
    return q.w == 1.0f || q.w == -1.0f;
}

Vector Turn(const Quaternion& q, const Vector& v)
{
    if (IsUnturned(q))
        return v;
    Vector out;
    Quaternion::Rotate(out, q, v);
    return out;
}

float RoundToThousandth(float v)
{
    // In double, so that whole thousandths come back exactly.
    return float(0.001 * std::floor(double(v) / 0.001 + 0.5));
}

int IndexOf(const EngineArray<Part*>& parts, const Part* part)
{
    return parts.Find(const_cast<Part*>(part));
}

// Makes `root` (whose only child is the section part) the part tree of the section gob.
void GiveSectionRoot(Gob* gob, Part* root, Part* section, const SceneRoom& room)
{
    root->m_apChildren.clear();
    root->m_pParent = nullptr;
    root->AppendChild(section);
    root->CopyFromNode();
    gob->m_pRootPart = root;
    gob->SetPosition(room.position.x, room.position.y, room.position.z);
    gob->SetOrientation(room.orientation.w, room.orientation.x, room.orientation.y, room.orientation.z);
}

bool LoadRoomModel(Scene& scene, SceneRoom& room)
{
    Model* model = LoadModel(room.GetName());
    if (!model || !model->m_pRoot)
        return false;
    Part* root = BuildPartTreeAndPrepare(model->m_pRoot.get());
    if (!root)
        return false;
    ModelBase::AddRef(model);
    room.model = model;

    EngineArray<Part*> sectionAParts;
    EngineArray<Part*> sectionBParts;
    CollectRoomSections(root, model->m_szName, sectionAParts, sectionBParts);
    // One gob per section part, named like it, each holding a reference to the room model.
    EngineArray<Gob*> sectionAGobs;
    EngineArray<Gob*> sectionBGobs;
    for (int s = 0; s < 2; ++s)
    {
        const EngineArray<Part*>& parts = s == 0 ? sectionAParts : sectionBParts;
        EngineArray<Gob*>& gobs = s == 0 ? sectionAGobs : sectionBGobs;
        for (Part* part : parts)
        {
            Gob* gob = new Gob(part->GetName());
            gob->m_pModel = model;
            ModelBase::AddRef(model);
            gobs.Append(gob);
        }
    }
    SetUpRoomModel(room, model, root, &scene, sectionAGobs, sectionAParts, sectionBGobs, sectionBParts);
    // Section A gobs draw with list 1, section B gobs with list 0.
    for (int s = 0; s < 2; ++s)
    {
        for (Gob* gob : s == 0 ? sectionAGobs : sectionBGobs)
        {
            InitGobFromPartTrees(gob);
            SetSceneEx(gob, &scene, s == 0 ? 1 : 0, 3);
            (s == 0 ? room.m_aSectionAGobs : room.m_aSectionBGobs).Append(gob);
        }
    }
    return true;
}

bool UnloadRoomModel(Scene& /*scene*/, SceneRoom& room)
{
    // The room's own pieces were moved out of every gob: the room deletes them. Lights leave the light
    // manager before this (the scene's UnloadRoom).
    for (ISceneMesh* mesh : room.content.meshes)
        delete mesh;
    for (SceneLight* light : room.content.lights)
        delete static_cast<LightPart*>(light);
    for (EngineArray<Part*>* parts : {&room.content.emitters, &room.content.cloth})
    {
        for (Part* part : *parts)
            delete part;
        parts->Clear();
    }
    room.content.meshes.Clear();
    room.content.lights.Clear();
    delete room.content.grassMesh;
    room.content.grassMesh = nullptr;
    for (EngineArray<ISceneGob*>* gobs : {&room.m_aSectionAGobs, &room.m_aSectionBGobs, &room.m_aReferenceGobs})
    {
        for (ISceneGob* gob : *gobs)
            delete gob;
        gobs->Clear();
    }
    Model* model = room.model;
    room.model = nullptr;
    return model && ModelBase::Release(model) > 0;
}
// A track model of the layout: a gob of that model, named like it, in the scene's list 1 at the position.
// A model that cannot be made is skipped.
ISceneGob* CreateTrackGob(Scene& scene, const char* name, const Vector& position)
{
    Gob* gob = CreateModelGob(name, name, nullptr, nullptr, nullptr);
    if (!gob)
        return nullptr;
    SetSceneEx(gob, &scene, 1, 3);
    gob->SetPosition(position.x, position.y, position.z);
    return gob;
}
} // namespace

void CollectRoomSections(Part* root, const char* modelName, EngineArray<Part*>& sectionA,
                         EngineArray<Part*>& sectionB)
{
    if (!root || !modelName)
        return;
    for (Part* child : root->m_apChildren)
    {
        if (!child)
            continue;
        const char section = GetRoomSection(child->GetName(), modelName);
        if (section == 'a')
            sectionA.Append(child);
        else if (section == 'b')
            sectionB.Append(child);
    }
}

void ComputePartBounds(MeshPart* part)
{
    const MeshNode* mesh = part ? part->GetMeshNode() : nullptr;
    if (!mesh)
        return;
    const Quaternion& q = part->m_qOrientation;
    Vector boxMin = mesh->m_vBoxMin;
    Vector boxMax = mesh->m_vBoxMax;
    const AabbMeshNode* walk = part->AsAabbPart() ? static_cast<const AabbMeshNode*>(mesh) : nullptr;
    if (walk && !walk->m_avWalkVertices.empty())
    {
        // A walk mesh keeps its vertices: its box bounds each turned vertex, so a turned ground is not
        // widened to the box of its turned box.
        boxMin = boxMax = Turn(q, walk->m_avWalkVertices.front());
        for (const Vector& vertex : walk->m_avWalkVertices)
        {
            const Vector turned = Turn(q, vertex);
            Vector::Min(boxMin, boxMin, turned);
            Vector::Max(boxMax, boxMax, turned);
        }
    }
    else
    {
        // Other meshes use the box of their vertices as they were read (the packed vertices live on the
        // device and are not read back), turned with the part only from 7 degrees on.
        const float vectorLength = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
        const float angle = 2.0f * std::atan2(vectorLength, q.w);
        const bool turned = walk ? !IsUnturned(q) : std::fabs(angle) >= 0.12217305f;
        if (turned)
        {
            Matrix3 rotation;
            Quaternion::ToRotationMatrix(q, rotation);
            Vector turnedMin, turnedMax;
            Matrix3::TransformBox(rotation, boxMin, boxMax, turnedMin, turnedMax);
            boxMin = turnedMin;
            boxMax = turnedMax;
        }
    }
    boxMin += part->m_vPosition;
    boxMax += part->m_vPosition;
    part->m_vPartBoundsMin = {RoundToThousandth(boxMin.x), RoundToThousandth(boxMin.y), RoundToThousandth(boxMin.z)};
    part->m_vPartBoundsMax = {RoundToThousandth(boxMax.x), RoundToThousandth(boxMax.y), RoundToThousandth(boxMax.z)};
}

Part* FindPartInTree(Part* part, const char* name)
{
    if (!part || !name)
        return nullptr;
    if (crt::stricmp(part->GetName(), name) == 0)
        return part;
    for (Part* child : part->m_apChildren)
        if (Part* found = FindPartInTree(child, name))
            return found;
    return nullptr;
}

void SetUpRoomModel(SceneRoom& room, Model* model, Part* root, Scene* scene, EngineArray<Gob*>& sectionAGobs,
                    const EngineArray<Part*>& sectionAParts, EngineArray<Gob*>& sectionBGobs,
                    const EngineArray<Part*>& sectionBParts)
{
    // 1. The root into world space.
    root->m_vPosition = Turn(room.orientation, root->m_vPosition) + room.position;
    root->m_qOrientation = room.orientation * root->m_qOrientation;

    // 2. Flattening, breadth first: section parts go to their gobs, the rest into world space.
    EngineArray<Part*> work;
    work.Append(root);
    for (int32_t next = 0; next < work.count; ++next)
    {
        Part* current = work[next];
        for (Part* child : current->m_apChildren)
        {
            if (!child)
                continue;
            Gob* sectionGob = nullptr;
            if (const int a = IndexOf(sectionAParts, child); a >= 0 && a < sectionAGobs.count)
                sectionGob = sectionAGobs[a];
            else if (const int b = IndexOf(sectionBParts, child); b >= 0 && b < sectionBGobs.count)
                sectionGob = sectionBGobs[b];
            if (sectionGob)
            {
                child->m_pParent = nullptr;
                continue;
            }
            child->m_vPosition = Turn(current->m_qOrientation, child->m_vPosition) + current->m_vPosition;
            child->m_qOrientation = current->m_qOrientation * child->m_qOrientation;
            work.Append(child);
        }
        current->m_apChildren.clear();
        current->m_apChildren.shrink_to_fit();
        current->m_pParent = nullptr;
        ReferencePart* reference = current->AsReferencePart();
        if (reference && scene)
        {
            if (Gob* gob = InstanceReference(AsReference(reference->m_pNode)))
            {
                gob->SetPosition(current->m_vPosition.x, current->m_vPosition.y, current->m_vPosition.z);
                const Quaternion& q = current->m_qOrientation;
                gob->SetOrientation(q.w, q.x, q.y, q.z);
                SetSceneEx(gob, scene, 1, 3);
                room.m_aReferenceGobs.Append(gob);
            }
        }
    }

    // 3. Section roots: the model's root for the first section, a new copy for each further one.
    const int sectionCount = sectionAGobs.count + sectionBGobs.count;
    if (sectionCount > 0)
        work.Remove(root);
    for (int i = 0; i < sectionCount; ++i)
    {
        const bool inA = i < sectionAGobs.count;
        const int index = inA ? i : i - sectionAGobs.count;
        Gob* gob = inA ? sectionAGobs[index] : sectionBGobs[index];
        Part* section = inA ? sectionAParts[index] : sectionBParts[index];
        Part* sectionRoot = i == 0 ? root : CreatePartForNode(model->m_pRoot.get());
        if (!sectionRoot)
            continue;
        GiveSectionRoot(gob, sectionRoot, section, room);
    }

    // 4. Filing by kind; what no list takes is deleted. The room's bounds are those of its walk (box-tree)
    // meshes, the meshes that carry grass; the last one is kept as the room's grass mesh. The grass bounds
    // cover them all.
    room.boundsMin = {100000.0f, 100000.0f, 100000.0f};
    room.boundsMax = {-100000.0f, -100000.0f, -100000.0f};
    Vector grassMin{1000000.0f, 1000000.0f, 1000000.0f};
    Vector grassMax{-1000000.0f, -1000000.0f, -1000000.0f};
    AabbPart* grassMesh = nullptr;
    for (Part* part : work)
    {
        if (AabbPart* walk = part->AsAabbPart())
        {
            ComputePartBounds(walk);
            Vector::Min(room.boundsMin, room.boundsMin, walk->m_vPartBoundsMin);
            Vector::Max(room.boundsMax, room.boundsMax, walk->m_vPartBoundsMax);
            Vector::Min(grassMin, grassMin, walk->m_vPartBoundsMin);
            Vector::Max(grassMax, grassMax, walk->m_vPartBoundsMax);
            delete room.content.grassMesh;
            room.content.grassMesh = grassMesh = walk;
        }
        else if (part->AsClothPart())
        {
            // Cloth is simulated and drawn by the scene's cloth pass, not culled as a room mesh.
            room.content.cloth.Append(part);
        }
        else if (MeshPart* mesh = part->AsMeshPart())
        {
            ComputePartBounds(mesh);
            room.content.meshes.Append(mesh);
        }
        else if (LightPart* light = part->AsLightPart())
        {
            light->SyncSceneLight(&light->m_vPosition);
            light->m_qOrientation = Quaternion::Identity;
            room.content.lights.Append(light);
        }
        else if (part->AsEmitterPart())
        {
            room.content.emitters.Append(part);
        }
        else
        {
            delete part;
        }
    }

    // 5. Grass on the last grass mesh, cell by cell.
    if (grassMesh)
    {
        GrassBins bins;
        BuildGrassBins(grassMin, grassMax, bins);
        if (scene)
            scene->PlantGrass(grassMesh, grassMin, bins);
        for (EngineArray<GrassObject*>& cell : bins.cells)
            for (GrassObject* grass : cell)
            {
                grass->Finalise();
                if (!room.content.grass.Append(grass))
                    delete grass;
            }
    }
}

void InstallRoomModelHooks()
{
    RoomModelHooks hooks;
    hooks.load = LoadRoomModel;
    hooks.unload = UnloadRoomModel;
    hooks.createTrack = CreateTrackGob;
    SetRoomModelHooks(hooks);
}

// ---- MeshPart as a scene mesh ----------------------------------------------------------------------------

void MeshPart::GetBounds(Vector& outMin, Vector& outMax) const
{
    outMin = m_vPartBoundsMin;
    outMax = m_vPartBoundsMax;
}

bool MeshPart::IsBackgroundGeometry() const
{
    return (GetMeshNode()->m_nRenderFlags & kMeshBackground) != 0;
}

void MeshPart::Draw()
{
    // Without a gob, Render applies the part's own (world) transform.
    if (!IsVisible())
        return;
    BeginRender();
    Render(false);
    EndRender();
}

int MeshPart::GetTextureIndex() const
{
    MaterialFacts facts;
    return ModelMaterials().DescribeMaterial(GetEffectiveMaterial(), &facts) ? facts.m_nBaseTextureHandle : 0;
}

bool MeshPart::IsLightmapped() const
{
    return (GetMeshNode()->m_nRenderFlags & kMeshLightmapped) != 0;
}

void MeshPart::CreateDeferredTextures()
{
    ModelMaterials().CreateDeferredTextures(GetEffectiveMaterial(), m_pTexture);
}

// ---- AabbPart as a room's ground ----------------------------------------------------------------------------

int AabbPart::GetGroundFaceCount() const
{
    return int(GetMeshNode()->m_aFaces.size());
}

bool AabbPart::GetGroundFace(int index, GrassFaceRef& face, Vector (&world)[3]) const
{
    const auto* walk = static_cast<const AabbMeshNode*>(GetMeshNode());
    if (index < 0 || size_t(index) >= walk->m_aFaces.size())
        return false;
    const MeshFace& source = walk->m_aFaces[size_t(index)];
    face.surfaceMaterial = source.m_nSurfaceMaterial;
    for (int k = 0; k < 3; ++k)
    {
        const int16_t vertex = source.m_anVertex[k];
        if (vertex < 0 || size_t(vertex) >= walk->m_avWalkVertices.size())
            return false;
        face.vertex[k] = vertex;
        world[k] = Turn(m_qOrientation, walk->m_avWalkVertices[size_t(vertex)]) + m_vPosition;
    }
    return true;
}

ITexture* AabbPart::GetLightmapTexture() const
{
    return IsLightmapped() ? m_pTexture : nullptr;
}

bool AabbPart::GetGroundLightmapUV(int vertex, float& u, float& v) const
{
    const auto* walk = static_cast<const AabbMeshNode*>(GetMeshNode());
    if (vertex < 0 || size_t(vertex) >= walk->m_aWalkUVs.size())
        return false;
    u = walk->m_aWalkUVs[size_t(vertex)][0];
    v = walk->m_aWalkUVs[size_t(vertex)][1];
    return true;
}
