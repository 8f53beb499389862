/*
 * Gives the part kinds their per-instance behaviour on top of the shared node records. A part is
 * built over its node, CopyFromNode fills in its starting values, and from then on the part's own
 * values are the ones read, so animation can change them without affecting other gobs. Material
 * setters work through the gob's OwnMaterialLists and copy a material at the first change. Cloth
 * keeps its vertices in world space and shares or owns a vertex buffer. References are turned into
 * gobs under a stack of model names that stops endless nesting, and GrowBounds measures a finished
 * tree.
 */
#include "models/partclasses.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/qordebug.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelmaterials.h"
#include "models/modelrecords.h"
#include "platform/crt/crt.h"
#include "render/d3drender_buffers.h"
#include "scene/cloth.h"
#include "scene/renderlist.h"

namespace
{

void RotateAll(std::vector<Vector>& points, const Quaternion& q)
{
    // Each point is passed as both result and input, so this relies on Quaternion::Rotate allowing
    // the two to be the same object.
    for (Vector& p : points)
        Quaternion::Rotate(p, q, p);
}

} // namespace

// ---- LightPart -------------------------------------------------------------------------------------------

LightPart::~LightPart()
{
    // This body runs before the SceneLight base is destroyed, so the scene drops its pointer while
    // the light is still whole. A light without a gob has no scene to leave.
    if (m_pGob)
        ForgetSceneLight(m_pGob, this);
}

LightNode* LightPart::GetLightNode() const
{
    return AsLight(m_pNode);
}

void LightPart::OnAttachToGob()
{
    // The mark is only set here; nothing in this class takes it back when a light goes.
    if (m_pGob)
        m_pGob->m_nHasLights = 1;
}

void LightPart::CopyFromNode()
{
    // The base must come first: it fills m_vPosition, which SyncSceneLight reads at the end.
    Part::CopyFromNode();
    const LightNode* node = GetLightNode();
    m_vColor = node->m_vColor;
    m_fRadius = node->m_fRadius;
    m_nShadow = node->m_nShadow;
    m_fShadowRadius = node->m_fShadowRadius;
    m_vShadowColor = node->m_vShadowColor;
    m_fShadowAlpha = node->m_fShadowAlpha;
    m_fVerticalDisplacement = node->m_fVerticalDisplacement;
    m_nAmbientOnly = node->m_nAmbientOnly;
    m_nAffectType = node->m_nAffectType;
    m_fMultiplier = node->m_fMultiplier;
    m_nSceneAmbientOnly = node->m_nSceneAmbientOnly;
    m_vRimLightColor = node->m_vRimLightColor;
    m_fShadowFadeStart = node->m_fShadowFadeStart;
    m_fShadowFadeEnd = node->m_fShadowFadeEnd;
    // No world position is known at this point, so the local one stands in until a later call
    // passes the real one.
    SyncSceneLight(nullptr);
}

void LightPart::SyncSceneLight(const Vector* worldPosition)
{
    // Unlike CopyFromNode, this accepts a missing light node: priority becomes 0, fading and lens
    // flares false, and lightData null.
    const LightNode* node = GetLightNode();
    // The name goes in as an argument, so a percent sign in it is harmless, and a name longer than
    // the array is cut with its terminator kept.
    std::snprintf(name, sizeof(name), "%s", GetName());
    localPosition = m_vPosition;
    position = worldPosition ? *worldPosition : m_vPosition;
    colour = m_vColor;
    rimColour = m_vRimLightColor;
    radius = m_fRadius;
    multiplier = m_fMultiplier;
    shadow = m_nShadow != 0;
    shadowStrength = m_fShadowAlpha;
    ambientOnly = m_nAmbientOnly != 0;
    affectBits = m_nAffectType;
    sceneAmbientOnly = m_nSceneAmbientOnly != 0;
    priority = node ? node->m_nLightPriority : 0;
    priorityOverride = m_nPriorityOverride;
    fading = node && node->m_nFadingLight != 0;
    lensFlares = node && !node->m_afFlareSizes.empty();
    shadowRadius = m_fShadowRadius;
    shadowColour = m_vShadowColor;
    // This points into the shared node and owns nothing, so the model must outlive the light's use
    // by the scene.
    lightData = node;
}

// ---- ReferencePart ---------------------------------------------------------------------------------------

ReferencePart::~ReferencePart()
{
    // The instanced gob goes first; the children are deleted afterwards by the base destructor.
    // Deleting null, for a reference that was refused or did not load, does nothing.
    delete m_pInstancedGob;
}

// ---- MeshPart --------------------------------------------------------------------------------------------

MeshPart::MeshPart(ModelNode* node) : Part(node)
{
    ++s_nLiveMeshParts;
    // Without an owning model the flag keeps its default of 1.
    if (const Model* model = AsModel(node->m_pOwner))
        m_bFog = model->m_nFogFlag;
    // The result is used unchecked, so a MeshPart may only be built over a mesh node.
    const MeshNode* mesh = GetMeshNode();
    if (mesh->m_szTexture1[0])
        m_pTexture = ModelMaterials().GetTexture(mesh->m_szTexture1);
}

MeshPart::~MeshPart()
{
    // Only the part's own references are given back here; the node's material belongs to the model
    // and stays.
    ModelMaterials().DropMaterial(m_pOwnMaterial);
    --s_nLiveMeshParts;
    ModelMaterials().ReleaseTexture(m_pTexture);
}

MeshNode* MeshPart::GetMeshNode() const
{
    return AsMesh(m_pNode);
}

Material* MeshPart::GetEffectiveMaterial() const
{
    // The result is null when the part has no own material and its node has none either.
    return m_pOwnMaterial ? m_pOwnMaterial : GetMeshNode()->m_pMaterial;
}

bool MeshPart::MakeOwnMaterial(OwnMaterialLists& lists)
{
    // The copy always starts from the node's material, not from an own material the part may
    // already have, which SetMaterial then replaces.
    Material* source = GetMeshNode()->m_pMaterial;
    if (!source)
        return false;
    IModelMaterials& materials = ModelMaterials();
    MaterialFacts wanted;
    materials.DescribeMaterial(source, &wanted);
    // Sources are matched by id rather than by pointer. If two parts use materials with id 7, the
    // first makes a copy and lists it, and the second finds it at index 0 and shares it, so a
    // later colour change through either part shows on both.
    for (size_t i = 0; i < lists.m_apSource.size(); ++i)
    {
        MaterialFacts facts;
        if (materials.DescribeMaterial(lists.m_apSource[i], &facts) && facts.m_nId == wanted.m_nId)
        {
            SetMaterial(lists.m_apCreated[i]);
            return true;
        }
    }
    Material* made = materials.CreateMaterialCopy(source);
    if (!made)
        return false;
    // SetMaterial takes a second reference for the part, so the copy lives until both the part and
    // the lists have let go.
    SetMaterial(made);
    // The lists keep the creation reference: the gob gives it back with ReleaseOwnMaterials.
    lists.m_apCreated.push_back(made);
    // Both lists must grow together, because the search above uses one index for the two.
    lists.m_apSource.push_back(source);
    return true;
}

bool MeshPart::SetMaterial(Material* material)
{
    IModelMaterials& materials = ModelMaterials();
    // The new reference is taken before the old one is dropped. Otherwise setting the material the
    // part already holds could destroy it in between.
    if (material)
        materials.AddRefMaterial(material);
    materials.DropMaterial(m_pOwnMaterial);
    m_pOwnMaterial = material;
    return true;
}

void MeshPart::SetDiffuse(OwnMaterialLists& lists, const Vector& colour)
{
    // The copy is made only when a first change needs one, and the change lands on it, so the
    // node's shared material keeps its colour. Without any material the call does nothing.
    if (m_pOwnMaterial || MakeOwnMaterial(lists))
        ModelMaterials().SetMaterialColour(m_pOwnMaterial, MaterialColour::Diffuse, colour);
}

void MeshPart::SetAmbient(OwnMaterialLists& lists, const Vector& colour)
{
    if (m_pOwnMaterial || MakeOwnMaterial(lists))
        ModelMaterials().SetMaterialColour(m_pOwnMaterial, MaterialColour::Ambient, colour);
}

void MeshPart::SetFalloff(OwnMaterialLists& lists, float value)
{
    // The range is tested first, so a refused value does not cost a material copy. Values from -1
    // to 1 pass, and a NaN fails the comparison.
    if (value * value <= 1.0f && (m_pOwnMaterial || MakeOwnMaterial(lists)))
        ModelMaterials().SetMaterialScalar(m_pOwnMaterial, MaterialScalar::Falloff, value);
}

void MeshPart::SetCubeMultiplier(OwnMaterialLists& lists, float value)
{
    if (value >= 0.0f && value <= 1.0f && (m_pOwnMaterial || MakeOwnMaterial(lists)))
        ModelMaterials().SetMaterialScalar(m_pOwnMaterial, MaterialScalar::CubeMultiplier, value);
}

void MeshPart::SetBumpCoordMultiplier(OwnMaterialLists& lists, float value)
{
    // There is no upper limit here, unlike the falloff and cube multipliers.
    if (value >= 0.0f && (m_pOwnMaterial || MakeOwnMaterial(lists)))
        ModelMaterials().SetMaterialScalar(m_pOwnMaterial, MaterialScalar::BumpCoordMultiplier, value);
}

int MeshPart::GetBoundsShape(Vector* a, Vector* b, float*, int)
{
    const MeshNode* mesh = GetMeshNode();
    // On a 0 answer a and b are left unwritten, so callers must look at the result first. The
    // radius is not written in either case.
    if (Vector::Equals(mesh->m_vBoxMin, mesh->m_vBoxMax) || m_fAlpha < 0.001f)
        return 0;
    *a = mesh->m_vBoxMin;
    *b = mesh->m_vBoxMax;
    return 2;
}

void MeshPart::CopyFromNode()
{
    // Only animated values are reset; an own material and a replaced light-map texture survive the
    // copy.
    Part::CopyFromNode();
    const MeshNode* mesh = GetMeshNode();
    m_vSelfIllumColor = mesh->m_vSelfIllumColor;
    m_fAlpha = mesh->m_fAlpha;
    m_fTextureWCoord = mesh->m_fTextureWCoord;
}

// The tests run in a fixed order: gob, part alpha, blend mode, then a texture test chosen by
// render path. The text is written only along with a true answer, so on false the caller's buffer
// keeps its old content.
bool MeshPart::IsTranslucent(char* text, size_t size) const
{
    auto say = [&](const char* format, auto... values)
    {
        if (text && size)
            std::snprintf(text, size, format, values...);
    };
    if (!m_pGob)
        return false;
    // This precedes the punch-through test, so a part faded to 0.5 is translucent even with a
    // punch-through material.
    if (m_fAlpha < 1.0f)
    {
        say("partalpha = %f", double(m_fAlpha));
        return true;
    }
    MaterialFacts facts;
    if (!ModelMaterials().DescribeMaterial(GetEffectiveMaterial(), &facts))
        return false;
    if (facts.m_nBlendSrc == 2 && facts.m_nBlendDest == 3)
        return false; // punch-through
    const int type = facts.m_nRenderPathId;
    switch (type)
    {
    case 1:
    case 8:
    case 17:
        // These paths need the opacity flag as well: a mean alpha of 0.6 counts as translucent
        // with m_nOpacity1 at 1, but as opaque with it at 0.
        if (facts.m_nOpacity1 == 1 && facts.m_abHasTexture[0] && facts.m_afAlphaMean[0] < 1.0f)
        {
            say("material type is %d, blendmode is not punchthrough, useopacity flag is on, and decalalpha "
                "average value is %f",
                type, double(facts.m_afAlphaMean[0]));
            return true;
        }
        return false;
    case 9:
    case 12:
    case 13:
        return false;
    case 10:
    case 11:
    case 14:
    case 15:
    case 16:
    {
        // The opacity mask sits in a different slot by path: types 10 and 11 read slot 2, types 14
        // to 16 read slot 1.
        const int slot = type <= 11 ? 2 : 1;
        if (facts.m_abHasTexture[slot] && facts.m_afByteMean[slot] < 1.0f)
        {
            say("material type is %d, blendmode is not punchthrough, and opacitymask averagevalue is %f",
                type, double(facts.m_afByteMean[slot]));
            return true;
        }
        return false;
    }
    default:
        if (facts.m_abHasTexture[0] && facts.m_afAlphaMean[0] < 1.0f)
        {
            say("material type is %d, blendmode is not punchthrough, and decalalphamean is %f", type,
                double(facts.m_afAlphaMean[0]));
            return true;
        }
        return false;
    }
}

void MeshPart::ReplaceTexturePrefix(const char* prefix)
{
    char name[32] = {};
    // Only 31 bytes are copied, so the last byte stays zero and ends the string. Starting from the
    // node's name rather than the current texture keeps repeated calls from piling up.
    std::memcpy(name, GetMeshNode()->m_szTexture1, sizeof(name) - 1);
    // A prefix longer than a name is cut to the 31 characters a name holds.
    const size_t length = std::min(std::strlen(prefix), sizeof(name) - 1);
    // The prefix's terminator is left out so that the rest of the name survives: "room_01" with
    // the prefix "cave" becomes "cave_01".
    std::memcpy(name, prefix, length);
    IModelMaterials& materials = ModelMaterials();
    materials.ReleaseTexture(m_pTexture);
    m_pTexture = materials.GetTexture(name);
}

// ---- SkinPart --------------------------------------------------------------------------------------------

int SkinPart::GetBoundsShape(Vector* a, Vector*, float* radius, int)
{
    const MeshNode* mesh = GetMeshNode();
    // For a box from (0,0,0) to (2,2,1) the diagonal is 3, which gives the centre (1, 1, 0.5) and
    // the radius 1.15 * 0.5 * 3 = 1.725.
    if (Vector::Equals(mesh->m_vBoxMin, mesh->m_vBoxMax) || m_fAlpha < 0.001f)
        return 0;
    *a = (mesh->m_vBoxMin + mesh->m_vBoxMax) * 0.5f;
    *radius = 1.15f * 0.5f * Vector::Length(mesh->m_vBoxMax - mesh->m_vBoxMin);
    return 3;
}

// ---- ClothPart -------------------------------------------------------------------------------------------

ClothPart::ClothPart(ModelNode* node) : MeshPart(node)
{
    ClothNode* cloth = AsCloth(node);
    m_avPositions = cloth->m_avRestPositions;
    // Equal current and previous positions mean no implied velocity, so the cloth starts at rest.
    m_avPreviousPositions = m_avPositions;
    m_avNormals.assign(m_avPositions.size(), Vector::ZAxis);
    m_hVertexBuffer = ClothNode::TakeVertexBuffer(cloth, &m_nVertexOffset);
}

ClothPart::~ClothPart()
{
    if (m_pGob)
        ForgetScenePart(m_pGob, this);
    // A room's cloth has no gob: it leaves the frame's list here.
    g_aVisibleCloth.Remove(this);
    // The node and its model are read here, so both must still exist when a cloth part is deleted.
    ClothNode* cloth = AsCloth(m_pNode);
    const Model* model = AsModel(m_pNode->m_pOwner);
    const VertexStreamTable* table = cloth ? cloth->m_pStreamTable.get() : nullptr;
    // The buffer counts as the model's only when both the handle and the offset match the node's
    // stream table.
    const bool shared = model && table && table->pool[0] >= 0 && !model->m_pStreamBuffers.empty() &&
                        model->m_pStreamBuffers[size_t(table->pool[0])] == m_hVertexBuffer &&
                        m_nVertexOffset == table->offset[0] && m_hVertexBuffer != -1;
    // A shared buffer is only marked free for another taker. Freeing it would pull it from under
    // the model, which still lists it.
    if (shared)
        cloth->m_bBufferTaken = 0;
    else if (m_hVertexBuffer != -1)
        D3DRender::FreeBuffer(m_hVertexBuffer);
}

void ClothPart::EnterView(const Vector&, const Quaternion&)
{
}

void ClothPart::LeaveView(const Vector&, const Quaternion&)
{
}

void ClothPart::GetWorldTransform(Vector* position, Quaternion* orientation) const
{
    const ClothNode* cloth = AsCloth(m_pNode);
    // A negative index becomes huge through the cast, so the one range test below covers it too.
    const size_t centre = size_t(cloth->m_nCentreVertex);
    *position = centre < m_avPositions.size() ? m_avPositions[centre] : Vector{};
    *orientation = Quaternion::Identity;
}

void ClothPart::Prepare(Part* root)
{
    Vector p;
    Quaternion q;
    // The base version is named on purpose: the cloth's own override answers with a vertex
    // position, which is what is about to be computed.
    Part::GetWorldTransform(&p, &q);
    PlaceVertices(p, q);
    Part::Prepare(root);
}

int ClothPart::GetBoundsShape(Vector* a, Vector* b, float* radius, int)
{
    if (m_fAlpha < 0.001f)
        return 0;
    // Equal corners mean no simulated box exists yet, so a sphere at the part's own world position
    // stands in. Both answers are in world space, as HasWorldSpaceBounds promises.
    if (Vector::Equals(m_vSimMin, m_vSimMax))
    {
        Quaternion q;
        Part::GetWorldTransform(a, &q);
        *radius = GetMeshNode()->m_fRadius;
        return 3;
    }
    *a = m_vSimMin;
    *b = m_vSimMax;
    return 2;
}

void ClothPart::PlaceVertices(const Vector& p, const Quaternion& q)
{
    const ClothNode* cloth = AsCloth(m_pNode);
    // Starting from the rest shape discards any simulated shape, so repeated placing does not add
    // up. Rotation comes before the shift: with a half turn about z and p = (5,0,0), the rest
    // point (1,0,0) lands at (4,0,0).
    m_avPositions = cloth->m_avRestPositions;
    RotateAll(m_avPositions, q);
    for (Vector& x : m_avPositions)
        x += p;
    m_avPreviousPositions = m_avPositions;
    // The resting sheet is lit by its faces' normals, as the simulated one is.
    m_avNormals.assign(m_avPositions.size(), Vector::ZAxis);
    // This needs the new positions and a normal array of matching size, so it comes last.
    UpdateNormals();
}

void ClothPart::TranslateVertices(const Vector& offset)
{
    // Current and previous positions move by the same amount, so the implied velocity is
    // unchanged.
    for (Vector& x : m_avPositions)
        x += offset;
    for (Vector& x : m_avPreviousPositions)
        x += offset;
}

void ClothPart::RotateVerticesIntoFrame(const Vector& c, const Quaternion& q)
{
    // The conjugate is the inverse only for a unit quaternion, so q must be normalised.
    const Quaternion inverse{q.w, -q.x, -q.y, -q.z};
    // The shift must come before the turn, since c is given in world space. Normals are directions
    // and are only turned.
    TranslateVertices(-c);
    RotateAll(m_avPositions, inverse);
    RotateAll(m_avPreviousPositions, inverse);
    RotateAll(m_avNormals, inverse);
}

void ClothPart::RotateVerticesOutOfFrame(const Vector& c, const Quaternion& q)
{
    // These are the steps of RotateVerticesIntoFrame in reverse: turn first, then shift. The same
    // c and q must be passed to get back to the start.
    RotateAll(m_avPositions, q);
    RotateAll(m_avPreviousPositions, q);
    RotateAll(m_avNormals, q);
    TranslateVertices(c);
}

// ---- GobNodePart, DanglyBonePart, volumes ----------------------------------------------------------------

void GobNodePart::CopyFromNode()
{
    Part::CopyFromNode();
    const GobNode* node = AsGobNode(m_pNode);
    m_fAccuracyMultiplier = node->m_fAccuracyMultiplier;
    m_fGravityMultiplier = node->m_fGravityMultiplier;
    m_fFrictionMultiplier = node->m_fFrictionMultiplier;
}

DanglyBonePart::DanglyBonePart(ModelNode* node) : Part(node)
{
    const DanglyBoneNode* bone = AsDanglyBone(node);
    // A draw of 0 gives -1 and 32767 gives 1, so a dampening of 0.5 with a variance of 0.1 ends
    // between 0.4 and 0.6. Each construction uses up one random number, so the order in which
    // parts are made affects later draws.
    const float spread = 2.0f * float(crt::rand()) / 32767.0f - 1.0f;
    m_fDampening = bone->m_fDampening + bone->m_fDampeningVariance * spread;
    Quaternion::Rotate(m_vRestDirection, node->m_qOrientation, Vector::XAxis);
}

// ---- Reference instancing --------------------------------------------------------------------------------

namespace
{
// The models whose references are being instanced, outermost first. A reference to one of them would
// instance it again inside itself, for ever: a model that names itself, or a ring of models.
std::vector<std::string>& ModelsBeingInstanced()
{
    static std::vector<std::string> names;
    return names;
}

// Chains of distinct models deeper than this are taken for malformed data too.
constexpr size_t kMaxReferenceDepth = 32;

bool IsBeingInstanced(const char* name)
{
    // Case is ignored, so a reference spelled differently from the model above it is still caught.
    for (const std::string& each : ModelsBeingInstanced())
        if (crt::stricmp(each.c_str(), name) == 0)
            return true;
    return false;
}
} // namespace

Gob* InstanceReference(ReferenceNode* node)
{
    // If a hut refers to a lamp and the lamp back to the hut, the list already holds the hut when
    // the lamp's reference is reached, and it is refused.
    if (IsBeingInstanced(node->m_szRefModel) || ModelsBeingInstanced().size() >= kMaxReferenceDepth)
    {
        QOR_WARNING_F("Reference to model %s refused: it is already being instanced above it.",
                      node->m_szRefModel);
        return nullptr;
    }
    Gob* gob = CreateModelGob(node->m_szRefModel, nullptr, nullptr, nullptr, nullptr);
    if (!gob)
        return nullptr;
    // Both values are drawn even when the gob has no such animation, so the generator's sequence is the
    // same whatever the gob can play.
    const float r1 = float(crt::rand()) / 32767.0f;
    // The divisor is one larger than for r1, so a draw of 32767 stays just below 1 and the start
    // stays short of the full random range.
    const float r2 = float(crt::rand()) / 32768.0f;
    // With m_fRandomSpeed at 0.2, r1 = 0 gives 0.8, r1 = 0.5 gives 1 and r1 = 1 gives 1.2.
    const float speed = 1.0f + 2.0f * node->m_fRandomSpeed * (r1 - 0.5f);
    const float startFactor = r2 * node->m_fRandomStartTime;
    const char* animation = node->m_szStartAnimation[0] ? node->m_szStartAnimation : "default";
    float length = 1.0f;
    float found = 0.0f;
    // A gob without the animation keeps the length of 1, and PlayAnimation is still called.
    if (gob->HasAnimation(animation, &found, nullptr))
        length = found;
    // A length of 4, a random start time of 0.5 and r2 = 0.5 give a start of 4 * 0.25 = 1.
    gob->PlayAnimation(animation, speed, 0, length * startFactor, -1.0f, nullptr);
    gob->SetScale(gob->GetBaseScale() * node->m_fScale, false);
    if (node->m_szLightmapPrefix[0] && gob->m_pRootPart)
    {
        std::vector<Part*> parts;
        CollectPartsPreOrder(gob->m_pRootPart, parts);
        for (Part* part : parts)
        {
            if (MeshPart* mesh = part->AsMeshPart())
                mesh->ReplaceTexturePrefix(node->m_szLightmapPrefix);
        }
    }
    return gob;
}

void InstanceReferences(Gob* gob, Part* part)
{
    std::vector<Part*> parts;
    // The list is complete before anything is attached, so attaching cannot disturb the loop.
    CollectPartsPreOrder(part, parts);
    // The gob's own model is being instanced while its references are: they must not name it again.
    const char* own = gob ? gob->GetModelName() : nullptr;
    // The push here and the pop at the end hang on the same test and must stay paired; a name left
    // behind would block later references to that model.
    if (own)
        ModelsBeingInstanced().emplace_back(own);
    for (Part* each : parts)
    {
        ReferencePart* reference = each->AsReferencePart();
        if (!reference)
            continue;
        // The part owns what is stored here and the old pointer is simply overwritten, so a tree
        // must be instanced only once.
        reference->m_pInstancedGob = InstanceReference(AsReference(reference->m_pNode));
        if (Gob* instanced = reference->m_pInstancedGob)
        {
            // Attaching takes the parent's scale; the reference keeps the scale its node gives it.
            const float scale = instanced->GetScale();
            instanced->AttachToGobPart(gob, reference->GetName(), 0, 3);
            // A base scale of 0 cannot be divided by, so the scale set by attaching is then kept.
            if (instanced->GetBaseScale() != 0.0f && instanced->GetScale() != scale)
                instanced->SetScale(scale / instanced->GetBaseScale(), false);
        }
    }
    if (own)
        ModelsBeingInstanced().pop_back();
}

// ---- Bounds of a subtree ---------------------------------------------------------------------------------

void Part::GrowBounds(Vector* min, Vector* max, float scale)
{
    // Scales multiply on the way down: a part at 2 below a part at 3 scales its vertices by 6.
    const float s = scale * m_fScale;
    MeshPart* mesh = AsMeshPart();
    MeshNode* node = mesh ? mesh->GetMeshNode() : nullptr;
    // Trails and cloth add no vertices of their own, but the walk still goes on to their children.
    if (node && !AsWeaponTrail(node) && !AsCloth(node))
    {
        const std::vector<Vector> vertices = ReadMeshPositions(*mesh);
        if (!vertices.empty() && m_pGob)
        {
            Vector p;
            Quaternion q;
            GetWorldTransform(&p, &q);
            const Quaternion gobInverse{m_pGob->m_qOrientation.w, -m_pGob->m_qOrientation.x,
                                        -m_pGob->m_qOrientation.y, -m_pGob->m_qOrientation.z};
            // For a unit quaternion a w of 1 or -1 means no rotation, so the turn can be skipped.
            const bool turned = q.w != 1.0f && q.w != -1.0f;
            const bool gobTurned = gobInverse.w != 1.0f && gobInverse.w != -1.0f;
            for (const MeshFace& face : node->m_aFaces)
                for (int16_t index : face.m_anVertex)
                {
                    // A face naming a vertex the mesh does not have adds nothing.
                    if (index < 0 || size_t(index) >= vertices.size())
                        continue;
                    Vector v = vertices[size_t(index)] * s;
                    if (turned)
                        Quaternion::Rotate(v, q, v);
                    // The vertex goes to world space and then back relative to the gob. Without
                    // turns, (1,0,0) at scale 2 with p = (5,0,0) and the gob at (3,0,0) becomes
                    // (4,0,0).
                    v = v + p - m_pGob->m_vPosition;
                    if (gobTurned)
                        Quaternion::Rotate(v, gobInverse, v);
                    // The box is only ever widened, so the caller must set its starting corners.
                    Vector::Min(*min, *min, v);
                    Vector::Max(*max, *max, v);
                }
        }
    }
    for (Part* child : m_apChildren)
        if (child)
            child->GrowBounds(min, max, s);
}
