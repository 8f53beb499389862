/*
 * Checks the binary model loader by describing models in code, writing them out as .mdl and .mdx
 * bytes and loading those again. A test hands a description to Add, or ready bytes to Serve, and
 * then loads by name; the result is compared record by record, down to the vertex and index bytes
 * in the buffer pool. The options for vertex packing are globals and have to be set before the
 * load, since the streams are packed during it. The second half patches or cuts the bytes of one
 * good model and expects a null result with no buffers left behind.
 */
#include "models/binarymodelreader.h"

#include <cmath>
#include <cstring>

#include "base/bytecursor.h"
#include "models/modelfixture.h"
#include "models/modelrecords.h"
#include "models/vertexpacking.h"

namespace
{
using namespace vesktest;

// Adds nothing to ModelFixture, which supplies the served files, the materials and the captured
// debug output; it gives these tests a suite name of their own.
class BinaryModelReaderTest : public ModelFixture
{
};

// A model with a node of every kind the reader knows, an animation with controllers and events, a snap and
// a marked node.
MdlModel EveryKindModel()
{
    MdlModel model = SimpleModel("every");
    // EveryRecordReadsBackAsWritten repeats the numbers set in this function, so a change here
    // needs the same change there.
    model.flags = 0x805;
    model.fog = 0;
    model.clothCollision = 1;
    model.radius = 3.5f;
    model.displayMode = 4;
    model.modelFactor = 0.5f;
    model.reserved = 77;

    MdlNode mesh = QuadNode("body");
    mesh.position = {1.0f, 2.0f, 3.0f};
    // Component order matters here: the bones below use {1, 0, 0, 0}, a different rotation, so a
    // reader that mixed up the first and last component would fail the comparison.
    mesh.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    mesh.scale = 2.0f;
    mesh.maxAnimDistance = 40.0f;
    mesh.mesh.materialId = 12;
    mesh.mesh.texture1 = "lm_body";
    mesh.mesh.alpha = 0.5f;
    mesh.mesh.selfIllumColor = {0.1f, 0.2f, 0.3f};
    mesh.mesh.renderFlags = 0x12;
    mesh.mesh.shadow = 1;

    MdlNode light = Node(kMdlLight, "lamp");
    light.light.color = {1.0f, 0.5f, 0.25f};
    light.light.radius = 12.0f;
    light.light.flareTextures = {"flare_a", "flare_b"};
    light.light.flareSizes = {1.0f, 2.0f};
    light.light.flarePositions = {0.5f, 1.5f};
    light.light.flareColorShifts = {{0, 0, 0}, {1, 1, 1}};
    light.light.shadow = 3;

    MdlNode emitter = Node(kMdlEmitter, "sparks");
    emitter.emitter.update = "Fountain";
    emitter.emitter.texture = "fx_spark";
    emitter.emitter.chunkName = "chunk";
    emitter.emitter.params[0] = 0.75f; // alphaStart
    emitter.emitter.params[52] = 9.0f; // tangentlength
    emitter.emitter.detonate = 1;
    emitter.emitter.flags = 0x4000;
    emitter.emitter.batchPositions = {{1, 2, 3}};

    MdlNode reference = Node(kMdlReference, "hook");
    reference.reference.refModel = "lantern";
    reference.reference.scale = 1.5f;

    MdlNode gob = Node(kMdlGob, "gobnode");
    gob.gob.billBoardGob = 1;
    gob.gob.gravityMultiplier = 0.25f;

    MdlNode sphere = Node(kMdlSphere, "ball");
    sphere.volume.radius = 0.5f;
    MdlNode segment = Node(kMdlSegment, "capsule");
    segment.volume.pointB = {0, 0, 2};
    MdlNode quadVolume = Node(kMdlQuad, "lozenge");
    quadVolume.volume.pointC = {3, 0, 0};

    MdlNode dangly = Node(kMdlDanglyBone, "tail");
    dangly.dangly.length = 2.0f;
    // Mass and angle do not read back as such: the reader turns them into an inverse mass and into
    // the cosine and sine of the angle, which is what the test compares.
    dangly.dangly.mass = 4.0f;
    dangly.dangly.constraintAngleDegrees = 90.0f;
    dangly.dangly.collisionVolumes = {"ball"};

    MdlNode walk = QuadNode("floor", 0.0f, kMdlAabb);
    MdlNode trail = QuadNode("blade", 0.0f, kMdlWeaponTrail);
    trail.trail.corners[2] = {0, 0, 1};
    trail.trail.taper = 0.6f;
    MdlNode cloth = QuadNode("cape", 0.0f, kMdlCloth);
    cloth.cloth.movableConstraints = {{0, 1, 1.0f}};
    cloth.cloth.attachments = {{3, {1, 2, 3}, "body"}};
    cloth.cloth.collisionVolumes = {"ball", "capsule"};
    cloth.cloth.centreVertex = 2;

    MdlNode skin = QuadNode("skin", 0.0f, kMdlSkin);
    // The weights of a vertex add up to 1 and go to slots 0 and 1, the two slots that the bone
    // tables further down assign to nodes.
    for (MdlVertex& v : skin.mesh.vertices)
    {
        v.weights = {0.75f, 0.25f, 0.0f, 0.0f};
        v.bones = {MdlBoneRegister(0), MdlBoneRegister(1), 0, 0};
    }

    // The order is part of the test. Nodes are numbered with the root as 0, so "body" is node 1
    // and "lamp" node 2, the numbers the bone tables use. The skin has to stay last because the
    // next statement reaches it through back().
    model.root.children = {mesh, light,  emitter, reference,  Node(kMdlCamera, "eye"),
                           gob,  sphere, segment, quadVolume, dangly,
                           walk, trail,  cloth,   skin};
    // The list above holds copies, so the tables are filled in through the copy inside the model;
    // writing to the local skin at this point would change nothing in the file.
    MdlSkin& bones = model.root.children.back().skin;
    // One entry for each node, the root and its 14 children, with -1 for a node that is no bone.
    // Adding a node to the model means raising the 15 here and in the two tables below.
    bones.boneSlots.assign(15, -1);
    bones.boneSlots[1] = 0;
    bones.boneSlots[2] = 1;
    bones.invBindRotations.assign(15, Quat{1, 0, 0, 0});
    bones.invBindTranslations.assign(15, Vec3{0, 0, -1});
    // The reverse of boneSlots: node 1 has slot 0 and slot 0 names node 1, node 2 has slot 1 and
    // slot 1 names node 2. Change the two tables together.
    bones.boneNodeNumbers[0] = 1;
    bones.boneNodeNumbers[1] = 2;

    MdlAnimation walkAnimation;
    walkAnimation.name = "walk";
    walkAnimation.length = 2.0f;
    walkAnimation.animRoot = "every";
    walkAnimation.events = {{0.5f, "step", 1}, {1.5f, "step", 2}};
    // The animation has a small tree of its own whose node names repeat those of the model; here
    // it covers the root and "body".
    walkAnimation.root = Node(kMdlAnim, "every", {Node(kMdlAnim, "body")});
    MdlController position;
    position.type = 8;
    // This is a code, not the number of floats in a key: code 2 goes with three floats for each
    // key, six for the two times here, and code 1 below goes with a single float.
    position.columns = 2;
    position.times = {0.0f, 1.0f};
    position.values = {0, 0, 0, 1, 2, 3};
    MdlController alpha;
    alpha.type = 108;
    alpha.columns = 1;
    alpha.times = {0.5f};
    alpha.values = {0.25f};
    walkAnimation.root.children[0].animatedKind = kMdlMesh;
    // The order of the two controllers decides where their keys land in the shared arrays:
    // position comes first, so alpha's key follows its two.
    walkAnimation.root.children[0].controllers = {position, alpha};
    // The animation is copied here, so it has to be complete by now.
    model.animations = {walkAnimation};
    // Snaps and the marked node are given by name, and the names must be those of nodes above;
    // after loading they are pointers to these nodes.
    model.snaps = {{"body", "lamp", {1, 0, 0}, {1, 0, 0, 0}}};
    model.markedNode = "hook";
    return model;
}

// Looks through the direct children only and compares with case. The first match wins, and null
// comes back when no child has the name.
ModelNode* Child(ModelNode* node, const char* name)
{
    for (ModelNode* child : node->m_apChildren)
    {
        if (std::strcmp(GetNodeName(child), name) == 0)
            return child;
    }
    return nullptr;
}

TEST_F(BinaryModelReaderTest, EveryRecordReadsBackAsWritten)
{
    Add(EveryKindModel());
    Model* model = LoadBinaryModel("every");
    // On failure the captured debug output is printed, which holds the reader's own warning.
    ASSERT_NE(model, nullptr) << m_debugOutput;

    EXPECT_STREQ(model->m_szName, "every");
    EXPECT_EQ(model->m_nKindByte, kHeadModel | kHeadFromBinary);
    EXPECT_EQ(model->m_nModelFlags, 0x805);
    EXPECT_EQ(model->m_nFogFlag, 0);
    EXPECT_EQ(model->m_bClothCollision, 1);
    // Loading alone takes no reference. A model gains one when another model uses it as its
    // supermodel, as SupermodelsLoadFirstAndChainsThatLoopAreCut shows.
    EXPECT_EQ(model->m_nRefCount, 0);
    EXPECT_FLOAT_EQ(model->m_fRadius, 3.5f);
    EXPECT_EQ(model->m_nDisplayMode, 4);
    EXPECT_FLOAT_EQ(model->m_fModelFactor, 0.5f);
    EXPECT_EQ(model->m_nReserved, 77);
    // The root and its 14 children; the two nodes of the animation are not counted.
    EXPECT_EQ(model->m_nNodeCount, 15);
    EXPECT_EQ(model->m_pMdxFile != nullptr, true);

    ModelNode* root = model->m_pRoot.get();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_pOwner, model);
    EXPECT_EQ(root->m_pParent, nullptr);
    ASSERT_EQ(root->ChildCount(), 14);
    // Every child must point back to the same parent and model, whatever its kind, since the walk
    // up the tree goes through these pointers.
    for (ModelNode* child : root->m_apChildren)
    {
        EXPECT_EQ(child->m_pParent, root);
        EXPECT_EQ(child->m_pOwner, model);
    }

    auto* body = AsMesh(Child(root, "body"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_nNodeNumber, 1);
    EXPECT_EQ(body->m_vPosition, (Vector{1, 2, 3}));
    EXPECT_EQ(body->m_qOrientation, (Quaternion{0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(body->m_fScale, 2.0f);
    EXPECT_FLOAT_EQ(body->m_fMaxAnimDistance, 40.0f);
    EXPECT_STREQ(body->m_szTexture1, "lm_body");
    EXPECT_FLOAT_EQ(body->m_fAlpha, 0.5f);
    EXPECT_EQ(body->m_vSelfIllumColor, (Vector{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(body->m_nRenderFlags, 0x12);
    EXPECT_EQ(body->m_nShadow, 1);
    ASSERT_EQ(body->m_aFaces.size(), 2u);
    // The quad is two triangles, (0, 1, 2) and (0, 2, 3), so the last corner of the second is
    // vertex 3.
    EXPECT_EQ(body->m_aFaces[1].m_anVertex[2], 3);
    EXPECT_EQ(body->m_aFaces[0].m_vNormal, (Vector{0, 0, 1}));
    EXPECT_EQ(body->m_vBoxMax, (Vector{1, 1, 0}));
    EXPECT_EQ(body->m_nVertexCount, 4);
    EXPECT_EQ(body->m_nVertexStride, kVertexStridePacked);
    ASSERT_NE(body->m_pStreamTable, nullptr);
    // Stream 0 takes 24 bytes a vertex: a position of three floats and, from byte 12, a normal of
    // three floats. Stream 2 takes 8, for one pair of texture coordinates. Stream 1 carries bone
    // weights and indices, which a plain mesh lacks, so its pool is -1.
    EXPECT_EQ(body->m_pStreamTable->stride[0], 24);
    EXPECT_EQ(body->m_pStreamTable->pool[1], -1);
    EXPECT_EQ(body->m_pStreamTable->stride[2], 8);
    ASSERT_NE(body->m_hIndexBuffer, -1);
    const uint8_t* indices = BufferBytes(body->m_hIndexBuffer);
    ASSERT_NE(indices, nullptr);
    // The indices are 16 bits wide, so byte 10 is the sixth and last one: the corner of the second
    // triangle at vertex 3.
    EXPECT_EQ(bytecursor::LoadU16(indices + 10), 3);
    // The material of its number, from the material manager.
    ASSERT_NE(body->m_pMaterial, nullptr);
    EXPECT_EQ(FakeModelMaterials::Of(body->m_pMaterial)->id, 12);

    auto* lamp = AsLight(Child(root, "lamp"));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->m_vColor, (Vector{1.0f, 0.5f, 0.25f}));
    EXPECT_FLOAT_EQ(lamp->m_fRadius, 12.0f);
    EXPECT_EQ(lamp->m_nShadow, 3);
    // The description leaves this field alone, so the check is on a default, unlike the values
    // around it.
    EXPECT_FLOAT_EQ(lamp->m_fShadowAlpha, 0.65f);
    ASSERT_EQ(lamp->m_apFlareTextures.size(), 2u);
    EXPECT_EQ(FakeModelMaterials::Of(lamp->m_apFlareTextures[1])->name, "flare_b");
    // Flare textures are taken from the last name to the first.
    EXPECT_EQ(materials.textureRequests, (std::vector<std::string>{"flare_b", "flare_a"}));
    EXPECT_EQ(lamp->m_avFlareColorShifts[1], (Vector{1, 1, 1}));
    // Lights are also listed on the model itself, and the entry is the node in the tree, not a
    // second object.
    ASSERT_EQ(model->m_aLights.size(), 1u);
    EXPECT_EQ(model->m_aLights[0], lamp);

    auto* sparks = AsEmitter(Child(root, "sparks"));
    ASSERT_NE(sparks, nullptr);
    EXPECT_STREQ(sparks->m_szUpdate, "Fountain");
    EXPECT_STREQ(sparks->m_szChunkName, "chunk");
    EXPECT_FLOAT_EQ(sparks->m_afParams[kEmitAlphaStart], 0.75f);
    // The description sets two parameters, at indices 0 and 52; this one is untouched and shows
    // the default coming through between them.
    EXPECT_FLOAT_EQ(sparks->m_afParams[kEmitPercentMid], 255.0f);
    EXPECT_FLOAT_EQ(sparks->m_afParams[kEmitTangentLength], 9.0f);
    EXPECT_EQ(sparks->m_bDetonate, 1);
    EXPECT_EQ(sparks->m_nDetonateCode, -1);
    EXPECT_TRUE(IsAlwaysAnimated(sparks));
    EXPECT_EQ(sparks->m_avBatchPositions.at(0), (Vector{1, 2, 3}));

    auto* hook = AsReference(Child(root, "hook"));
    ASSERT_NE(hook, nullptr);
    EXPECT_STREQ(hook->m_szRefModel, "lantern");
    EXPECT_STREQ(hook->m_szStartAnimation, "default");
    EXPECT_FLOAT_EQ(hook->m_fScale, 1.5f);
    EXPECT_EQ(model->m_pMarkedNode, hook);

    EXPECT_NE(AsCamera(Child(root, "eye")), nullptr);
    auto* gob = AsGobNode(Child(root, "gobnode"));
    ASSERT_NE(gob, nullptr);
    EXPECT_EQ(gob->m_bBillBoardGob, 1);
    EXPECT_FLOAT_EQ(gob->m_fGravityMultiplier, 0.25f);
    EXPECT_FLOAT_EQ(AsCdSphere(Child(root, "ball"))->m_fRadius, 0.5f);
    EXPECT_EQ(AsCdSegment(Child(root, "capsule"))->m_vPointB, (Vector{0, 0, 2}));
    EXPECT_EQ(AsCdQuad(Child(root, "lozenge"))->m_vPointC, (Vector{3, 0, 0}));
    EXPECT_NE(AsCdVolume(Child(root, "lozenge")), nullptr);

    auto* tail = AsDanglyBone(Child(root, "tail"));
    ASSERT_NE(tail, nullptr);
    // From mass 4 comes 1 / 4 = 0.25. From 90 degrees come a cosine of 0, compared with a
    // tolerance because of rounding, and a sine of 1, which times the length of 2 gives 2.
    EXPECT_FLOAT_EQ(tail->m_fInverseMass, 0.25f);
    EXPECT_NEAR(tail->m_fConstraintCos, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(tail->m_fConstraintSinLength, 2.0f);
    EXPECT_EQ(tail->m_aCollisionVolumes, (std::vector<std::string>{"ball"}));

    auto* floor = AsAabbMesh(Child(root, "floor"));
    ASSERT_NE(floor, nullptr);
    // Two faces make a tree of three nodes: a root that holds no face, marked by -1, and one leaf
    // for each face.
    ASSERT_EQ(floor->m_aAabbNodes.size(), 3u);
    AabbNode* top = floor->GetAabbRoot();
    EXPECT_EQ(top->m_nFace, -1);
    ASSERT_NE(top->m_pFirstChild, nullptr);
    EXPECT_GE(top->m_pFirstChild->m_nFace, 0);
    // The walk mesh keeps its own copy of the vertices as vectors, apart from the packed streams,
    // which lets its faces be tested against a segment.
    EXPECT_EQ(floor->m_avWalkVertices.size(), 4u);

    auto* blade = AsWeaponTrail(Child(root, "blade"));
    ASSERT_NE(blade, nullptr);
    EXPECT_EQ(blade->m_avCorners[2], (Vector{0, 0, 1}));
    EXPECT_FLOAT_EQ(blade->m_fTaper, 0.6f);
    EXPECT_EQ(blade->m_nTrailFlags, 2u);

    auto* cape = AsCloth(Child(root, "cape"));
    ASSERT_NE(cape, nullptr);
    EXPECT_EQ(cape->m_aCollisionVolumes, (std::vector<std::string>{"ball", "capsule"}));
    ASSERT_EQ(cape->m_aAttachments.size(), 1u);
    EXPECT_STREQ(cape->m_aAttachments[0].m_szName, "body");
    EXPECT_EQ(cape->m_nCentreVertex, 2);
    EXPECT_EQ(cape->m_avRestPositions.size(), 4u);
    // Each vertex lists the faces that use it. Vertex 0 is a corner of both triangles, hence faces
    // 0 and 1.
    EXPECT_EQ(cape->m_aVertexFaces.at(0), (std::vector<int32_t>{0, 1}));
    // A cloth's positions live in pool 1.
    EXPECT_EQ(cape->m_pStreamTable->pool[0], 1);

    auto* skin = AsSkin(Child(root, "skin"));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->m_anBoneSlots.size(), 15u);
    EXPECT_EQ(skin->m_anBoneSlots[2], 1);
    EXPECT_EQ(skin->m_anBoneNodeNumbers[1], 2);
    // Entry 3 belongs to a node that is no bone; its translation is still read, as the table runs
    // over the nodes and not over the slots.
    EXPECT_EQ(skin->m_avInvBindTranslations[3], (Vector{0, 0, -1}));
    // An offset of -1 stands for a component the mesh does not have.
    EXPECT_NE(skin->m_nWeightOffset, -1);

    ASSERT_EQ(model->m_aAnimations.size(), 1u);
    Animation* walk = model->m_aAnimations[0].get();
    EXPECT_STREQ(walk->m_szName, "walk");
    EXPECT_FLOAT_EQ(walk->m_fLength, 2.0f);
    EXPECT_STREQ(walk->m_szAnimRoot, "every");
    EXPECT_EQ(walk->m_pModel, model);
    ASSERT_EQ(walk->m_aEvents.size(), 2u);
    EXPECT_STREQ(walk->m_aEvents[1].m_szName, "step");
    EXPECT_EQ(walk->m_aEvents[1].m_nValue, 2);
    auto* animBody = AsAnimNode(walk->m_pRoot->m_apChildren.at(0));
    ASSERT_NE(animBody, nullptr);
    // Nodes of an animation are named from the model's name table.
    EXPECT_STREQ(GetNodeName(animBody), "body");
    EXPECT_EQ(animBody->m_nAnimatedKind, uint32_t(kNodeMesh));
    ASSERT_EQ(animBody->m_aControllers.size(), 2u);
    EXPECT_EQ(animBody->m_aControllers[0].m_nBaseOffset, 16);
    // The controllers of a node share one array of times and one of values. Position uses times 0
    // and 1 and values 0 to 5, so alpha starts at time 2 and value 6.
    EXPECT_EQ(animBody->m_aControllers[1].m_nFirstKey, 2);
    EXPECT_EQ(animBody->m_aControllers[1].m_nFirstValue, 6);
    // Times are held as 16-bit integers with 256 steps to one unit of time: 1.0 becomes 256 and
    // 0.5 becomes 128. They run controller by controller, so the array as a whole is not sorted.
    EXPECT_EQ(animBody->m_anKeyTimes, (std::vector<int16_t>{0, 256, 128}));
    EXPECT_FLOAT_EQ(animBody->m_afKeyValues[6], 0.25f);

    ASSERT_EQ(model->m_aSnaps.size(), 1u);
    // Compared as pointers: the names have been resolved to the very nodes of this model.
    EXPECT_EQ(model->m_aSnaps[0].m_pSnapNode, body);
    EXPECT_EQ(model->m_aSnaps[0].m_pReferenceNode, lamp);

    // The index buffers of the meshes, then the stream buffers, all released with the model.
    EXPECT_EQ(model->m_aBuffers.size(), 5u + 4u);
    // The stream buffers are indexed by stream * 3 + pool, so entry 1 is stream 0 in pool 1, where
    // the cloth's positions are.
    EXPECT_EQ(model->m_hVertexBuffer, model->m_pStreamBuffers[1]);
}

TEST_F(BinaryModelReaderTest, AModelWithoutMeshesMakesNoVertexBuffers)
{
    Add(SimpleModel("empty", {Node(kMdlNode, "a"), Node(kMdlLight, "b")}));
    Model* model = LoadModel("empty");
    ASSERT_NE(model, nullptr);
    // Twelve entries are four streams times three pools; -1 marks a pair without a buffer, here
    // all of them.
    EXPECT_EQ(model->m_pStreamBuffers, std::vector<int32_t>(12, -1));
    EXPECT_EQ(model->m_hVertexBuffer, -1);
    EXPECT_TRUE(model->m_aBuffers.empty());
    EXPECT_EQ(LiveBuffers(), 0u);
}

TEST_F(BinaryModelReaderTest, PackedNormalsAreSignedElevenBitFields)
{
    MdlNode mesh = QuadNode("m");
    // A packed normal holds x in the low 11 bits, y in the next 11 and z in the top 10. With the
    // low 11 bits all set, x is -1 as a signed number and unpacks to -1 / 1023. The value 0x3FF on
    // the next vertex is the largest positive x, 1023 / 1023 = 1.
    mesh.mesh.vertices[0].normal = 0x7FF;
    mesh.mesh.vertices[1].normal = 0x3FF;
    Add(SimpleModel("normals", {mesh}));
    Model* model = LoadModel("normals");
    ASSERT_NE(model, nullptr);
    const auto* packed = AsMesh(model->m_pRoot->m_apChildren[0]);
    const uint8_t* stream0 = BufferBytes(model->m_pStreamBuffers[0]) + packed->m_nVertexDataOffset;
    const int32_t normal = packed->m_aComponentOffset[kCompNormal];
    EXPECT_EQ(normal, 12);
    EXPECT_FLOAT_EQ(bytecursor::LoadF32(stream0 + normal), -1.0f / 1023.0f);
    EXPECT_FLOAT_EQ(bytecursor::LoadF32(stream0 + normal + 4), 0.0f);
    // The second vertex begins one stride of 24 bytes further on.
    EXPECT_FLOAT_EQ(bytecursor::LoadF32(stream0 + 24 + normal), 1.0f);
    EXPECT_FLOAT_EQ(bytecursor::LoadF32(stream0 + 24 + normal + 8), 0.0f);
    // The z field has ten bits, so its divisor is 511 where x and y have 1023: the top ten bits
    // all set are -1, giving -1 / 511.
    EXPECT_EQ(UnpackNormal(0xFFC00000u), (Vector{0, 0, -1.0f / 511.0f}));
}

// A skin vertex with bone indices (-2, 21, 96) and weights (0.5, 0.5, 0); 96 is the first register of the
// palette's upper block (slot 17).
MdlModel SkinModel()
{
    // The bone numbers are given as raw registers instead of through MdlBoneRegister, which is how
    // a negative one gets into the file. The three skinning tests below load this same model under
    // different options.
    MdlNode skin = QuadNode("skin", 0.0f, kMdlSkin);
    for (MdlVertex& v : skin.mesh.vertices)
    {
        v.weights = {0.5f, 0.5f, 0.0f, 0.0f};
        v.bones = {-2, 21, 96, 0};
    }
    // One entry for the root and one for the skin node, both without a slot.
    skin.skin.boneSlots.assign(2, -1);
    return SimpleModel("skinned", {skin});
}

TEST_F(BinaryModelReaderTest, BoneIndicesCountFromThePaletteEndAndShrinkToTheDevicesForms)
{
    // The options and declaration types are read while the vertices are packed, so they are set
    // before the load. Each skinning test sets all three itself and does not rely on what an
    // earlier test left.
    g_bVertexOptimisation = 1;
    g_bSoftwareSkinning = 0;
    SetVertexPackingDeclTypes(D3DDTCAPS_UBYTE4 | D3DDTCAPS_SHORT4N);
    Add(SkinModel());
    Model* model = LoadModel("skinned");
    ASSERT_NE(model, nullptr);
    const auto* skin = AsSkin(model->m_pRoot->m_apChildren[0]);
    // Short weights (8 bytes), then byte indices (4 bytes).
    EXPECT_EQ(skin->m_pStreamTable->stride[1], 12);
    EXPECT_EQ(skin->m_nWeightOffset, 0);
    EXPECT_EQ(skin->m_nBoneIndexOffset, 8);
    // Entry 3 is stream 1 in pool 0, from 1 * 3 + 0; the offset of the mesh within that shared
    // buffer is added.
    const uint8_t* stream1 = BufferBytes(model->m_pStreamBuffers[3]) + skin->m_pStreamTable->offset[1];
    // A weight becomes a signed 16-bit fraction of 32767: 0.5 * 32767 is 16383.5, and the fraction
    // is dropped, not rounded up.
    EXPECT_EQ(bytecursor::LoadU16(stream1), 16383);
    // The negative index -2 comes out as 190 - 2 = 188, while 21 is kept as it is. Both fit in a
    // byte, which the short form needs.
    EXPECT_EQ(stream1[8], 188);
    EXPECT_EQ(stream1[9], 21);
}

TEST_F(BinaryModelReaderTest, SoftwareSkinningKeepsFullFormsAndAddsItsRecord)
{
    g_bVertexOptimisation = 1;
    g_bSoftwareSkinning = 1;
    // The device would allow the short forms, yet they are not used: software skinning decides
    // first.
    SetVertexPackingDeclTypes(D3DDTCAPS_UBYTE4 | D3DDTCAPS_SHORT4N);
    Add(SkinModel());
    Model* model = LoadModel("skinned");
    ASSERT_NE(model, nullptr);
    const auto* skin = AsSkin(model->m_pRoot->m_apChildren[0]);
    // Streams 0 and 1 in pool 2: float weights, int16 indices, then the 8-byte software record.
    EXPECT_EQ(skin->m_pStreamTable->pool[0], 2);
    EXPECT_EQ(skin->m_pStreamTable->pool[1], 2);
    // Four float weights take 16 bytes, four 16-bit indices 8, and the software record 8, which
    // makes 32.
    EXPECT_EQ(skin->m_pStreamTable->stride[1], 32);
    const uint8_t* stream1 = BufferBytes(model->m_pStreamBuffers[1 * 3 + 2]);
    EXPECT_FLOAT_EQ(bytecursor::LoadF32(stream1), 0.5f);
    // Here the indices are rows of the palette, not registers. In the upper block 45 is taken off,
    // so 188 becomes 143 and 96 becomes 51; in the lower block it is 18, so 21 becomes 3.
    EXPECT_EQ(bytecursor::LoadU16(stream1 + 16), 143);
    EXPECT_EQ(bytecursor::LoadU16(stream1 + 18), 3);
    // Slot 17's rows start at 51, where register 96 begins.
    EXPECT_EQ(bytecursor::LoadU16(stream1 + 20), 51);
    // The record begins at byte 24 and repeats the row as a byte. The weight follows at byte 28 as
    // a fraction of 255: 0.5 * 255 is 127.5, cut to 127.
    EXPECT_EQ(stream1[24], 143);
    EXPECT_EQ(stream1[28], 127);
    EXPECT_EQ(model->m_hVertexBuffer, model->m_pStreamBuffers[2]);
}

TEST_F(BinaryModelReaderTest, WithoutTheOptionEveryPackedSizeIsFull)
{
    // Every declaration type asked for below is on offer, so the full sizes can come from this
    // option alone.
    g_bVertexOptimisation = 0;
    g_bSoftwareSkinning = 0;
    SetVertexPackingDeclTypes(D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N);
    Add(SkinModel());
    Model* model = LoadModel("skinned");
    ASSERT_NE(model, nullptr);
    const auto* skin = AsSkin(model->m_pRoot->m_apChildren[0]);
    // 16 bytes of float weights and 8 of 16-bit indices. The index still counts from the palette
    // end, so -2 reads as 188 here as well.
    EXPECT_EQ(skin->m_pStreamTable->stride[1], 24);
    const uint8_t* stream1 = BufferBytes(model->m_pStreamBuffers[3]);
    EXPECT_EQ(bytecursor::LoadU16(stream1 + 16), 188);
}

TEST_F(BinaryModelReaderTest, AnimatedTextureCoordinatesOfAnOddCountKeepASpareVertex)
{
    MdlNode three = QuadNode("three");
    // Dropping vertex 3 means dropping the second face and its indices too, because they name that
    // vertex and the file would be refused.
    three.mesh.vertices.pop_back();
    three.mesh.faces.pop_back();
    three.mesh.indices = {0, 1, 2};
    MdlNode five = QuadNode("five");
    // The fifth vertex repeats the first and no face uses it; it is there to make the count odd.
    five.mesh.vertices.push_back(five.mesh.vertices[0]);
    // This flag bit moves the texture coordinates to pool 1. Both meshes need it, so that they
    // share one buffer and the padding between them shows.
    three.mesh.renderFlags |= 0x1;
    five.mesh.renderFlags |= 0x1;
    Add(SimpleModel("uvs", {three, five}));
    Model* model = LoadModel("uvs");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->m_bHasAnimatedUV, 1);
    const auto* first = AsMesh(model->m_pRoot->m_apChildren[0]);
    const auto* second = AsMesh(model->m_pRoot->m_apChildren[1]);
    EXPECT_EQ(first->m_pStreamTable->pool[2], 1);
    EXPECT_EQ(first->m_pStreamTable->offset[2], 0);
    // Three vertices are padded to four, and 4 * 8 = 32 is where the second mesh starts. Its five
    // are padded to six, 6 * 8 = 48, which makes the buffer 80 bytes long.
    EXPECT_EQ(second->m_pStreamTable->offset[2], 32);
    EXPECT_EQ(GetBufferPool()->GetSize(model->m_pStreamBuffers[2 * 3 + 1]), 80u);
    // Positions do not pad: 3 + 5 vertices of 24 bytes.
    EXPECT_EQ(second->m_pStreamTable->offset[0], 72);
}

TEST_F(BinaryModelReaderTest, AnIndexStreamAnnouncingMoreIndicesGivesTheMeshsCount)
{
    MdlNode mesh = QuadNode("m");
    mesh.mesh.indexStorage = MdlIndexStorage::PushStream;
    // The stream holds nine indices while the mesh declares six. Six are kept, 12 bytes, and the
    // trailing 3, 2, 1 is dropped.
    mesh.mesh.indices = {0, 1, 2, 0, 2, 3, 3, 2, 1};
    mesh.mesh.declaredIndexCount = 6;
    Add(SimpleModel("stream", {mesh}));
    Model* model = LoadModel("stream");
    ASSERT_NE(model, nullptr);
    const auto* packed = AsMesh(model->m_pRoot->m_apChildren[0]);
    EXPECT_EQ(GetBufferPool()->GetSize(packed->m_hIndexBuffer), 12u);
    const uint8_t* indices = BufferBytes(packed->m_hIndexBuffer);
    // Byte 6 is the fourth index and byte 10 the sixth, which together show that the second
    // triangle arrived whole.
    EXPECT_EQ(bytecursor::LoadU16(indices + 6), 0);
    EXPECT_EQ(bytecursor::LoadU16(indices + 10), 3);
}

TEST_F(BinaryModelReaderTest, AMeshWithoutIndexDataIsDrawnWithoutIndices)
{
    MdlNode mesh = QuadNode("m");
    mesh.mesh.indexStorage = MdlIndexStorage::None;
    Add(SimpleModel("noindex", {mesh}));
    Model* model = LoadModel("noindex");
    ASSERT_NE(model, nullptr);
    // The missing data is worth a warning but does not stop the load; the handle of -1 tells the
    // drawing code that there is no index buffer.
    EXPECT_EQ(AsMesh(model->m_pRoot->m_apChildren[0])->m_hIndexBuffer, -1);
    EXPECT_TRUE(WarnedAbout("!!!!! Invalid index token and NO push buffer either !!!!!\n"));
}

TEST_F(BinaryModelReaderTest, OtherVersionsAndPlatformsLoadWithAWarning)
{
    // The first pair checks the version warning and the second the platform warning. In both cases
    // the model must still load.
    for (auto [version, platform] : {std::pair<uint8_t, uint8_t>{6, 1}, {7, 0}})
    {
        MdlModel description = SimpleModel("old", {QuadNode("m")});
        description.version = version;
        description.platform = platform;
        Add(description);
        // Cleared for each pass, or the warning of the first could satisfy the check of the
        // second.
        m_debugOutput.clear();
        Model* model = LoadModel("old");
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(WarnedAbout(version == 6 ? "but old.mdl is version VR0030" : "but old.mdl is for pc"))
            << m_debugOutput;
        // Both passes use the name "old", so the first model goes before the second is loaded.
        DestroyAllModels();
    }
}

TEST_F(BinaryModelReaderTest, TextModelsAndMissingVertexDataGiveNoModel)
{
    Add(SimpleModel("text", {QuadNode("m")}));
    // The first byte tells binary from text. The rest of the file stays a valid binary model, so
    // the refusal rests on this byte.
    files["text.mdl"][0] = '#';
    EXPECT_EQ(LoadModel("text"), nullptr);

    Add(SimpleModel("nomdx", {QuadNode("m")}));
    files.erase("nomdx.mdx");
    EXPECT_EQ(LoadModel("nomdx"), nullptr);
    EXPECT_TRUE(WarnedAbout("Missing resource nomdx.mdx."));
    // Neither failed load may leave an entry in the model list.
    EXPECT_EQ(GetModelListCount(), 0);
}

TEST_F(BinaryModelReaderTest, TheFromFilesEntryReadsStreamsAndSkipsTextModels)
{
    BuiltModel built = BuildModel(SimpleModel("streamed", {QuadNode("m")}));
    // Rewinding matters: after the write the position is at the end, and a reader would find
    // nothing there.
    auto streamOf = [](const std::vector<uint8_t>& bytes)
    {
        FILE* file = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
        return file;
    };
    Model* model = LoadBinaryModelFromFiles(streamOf(built.mdl), streamOf(built.mdx), nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(AsMesh(model->m_pRoot->m_apChildren[0])->m_nVertexCount, 4);

    std::vector<uint8_t> text = {'n', 'o', 'd', 'e', '\n', 'e', 'n', 'd', '\n'};
    // The text goes in twice, each time as a stream of its own, so that reading one does not move
    // the position of the other.
    EXPECT_EQ(LoadBinaryModelFromFiles(streamOf(text), nullptr, streamOf(text)), nullptr);
    // A stream load without its .mdx where the sizes need one.
    EXPECT_EQ(LoadBinaryModelFromFiles(streamOf(built.mdl), nullptr, nullptr), nullptr);
    // With streams there is no name to report, hence a different message from the one for a file
    // missing by name.
    EXPECT_TRUE(WarnedAbout("Missing a .mdx, but we don't have the filename."));
}

TEST_F(BinaryModelReaderTest, SupermodelsLoadFirstAndChainsThatLoopAreCut)
{
    MdlModel child = SimpleModel("child", {QuadNode("m")});
    child.superModel = "parent";
    // The child may be added before its parent, because the supermodel is looked up during the
    // load, when both files are being served.
    Add(child);
    Add(SimpleModel("parent", {QuadNode("p")}));
    Model* model = LoadModel("child");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->m_pSuperModel, nullptr);
    EXPECT_STREQ(model->m_pSuperModel->m_szName, "parent");
    // The one reference is held by the child.
    EXPECT_EQ(model->m_pSuperModel->m_nRefCount, 1);
    DestroyAllModels();

    // A supermodel that cannot be found does not fail the load; the pointer just stays null.
    MdlModel orphan = SimpleModel("orphan");
    orphan.superModel = "nobody";
    Add(orphan);
    ASSERT_NE(LoadModel("orphan"), nullptr);
    EXPECT_EQ(FindModel("orphan")->m_pSuperModel, nullptr);

    // a -> b -> a: the load that would come back to a is refused, so b has no supermodel and a has b.
    MdlModel a = SimpleModel("a");
    a.superModel = "b";
    MdlModel b = SimpleModel("b");
    b.superModel = "a";
    Add(a);
    Add(b);
    Model* loaded = LoadModel("a");
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->m_pSuperModel, nullptr);
    // The loop is cut at the second step and not at the first, so a still has its supermodel and
    // walking up the chain ends after b.
    EXPECT_EQ(loaded->m_pSuperModel->m_pSuperModel, nullptr);
    EXPECT_TRUE(WarnedAbout("its supermodel chain leads back to it"));
}

TEST_F(BinaryModelReaderTest, ANodeOfAnUnknownKindKeepsItsHeadOnly)
{
    // Its kind bits pass the mesh test, but it is no mesh record.
    Add(SimpleModel("odd", {Node(0xA1, "strange", {QuadNode("hidden")})}));
    Model* model = LoadModel("odd");
    ASSERT_NE(model, nullptr);
    ModelNode* strange = model->m_pRoot->m_apChildren.at(0);
    EXPECT_EQ(strange->m_nKind, 0xA1u);
    EXPECT_STREQ(GetNodeName(strange), "strange");
    // The file does contain the child "hidden", but an unknown record is read no further than its
    // name and kind, so its child list stays empty.
    EXPECT_EQ(strange->ChildCount(), 0);
    EXPECT_EQ(AsMesh(strange), nullptr);
}

// ---- Malformed files
// ---------------------------------------------------------------------------------------

struct Corruption
{
    // Printed through SCOPED_TRACE, so a failing check tells which entry of the table it belongs
    // to.
    const char* what;
    // Patches the written files; the offsets of the nodes and animations are given.
    void (*apply)(BuiltModel& built);
};

// Offsets count from the image, which follows the file head, so they can be used just as they are
// stored in the records. There is no bounds check: the four bytes must lie inside the file.
void PatchImageU32(BuiltModel& built, uint32_t imageOffset, uint32_t value)
{
    bytecursor::StoreU32(built.mdl.data() + kMdlHeadBytes + imageOffset, value);
}
// For 16-bit fields such as vertex numbers and key counts, where a 32-bit store would also
// overwrite the neighbouring field.
void PatchImageU16(BuiltModel& built, uint32_t imageOffset, uint16_t value)
{
    bytecursor::StoreU16(built.mdl.data() + kMdlHeadBytes + imageOffset, value);
}
// Everything after the head. As an offset this is the first one outside the image, and less 4 it
// leaves room for one last 32-bit value.
uint32_t ImageSize(const BuiltModel& built)
{
    return uint32_t(built.mdl.size()) - kMdlHeadBytes;
}
// Follows an offset stored in the image. Nesting it steps from a record to its list and on to the
// entries of that list.
uint32_t ImageU32(const BuiltModel& built, uint32_t imageOffset)
{
    return bytecursor::LoadU32(built.mdl.data() + kMdlHeadBytes + imageOffset);
}

// The model of the corruption cases: a mesh with its indices in the image, one with a packed index stream,
// a light with a flare, a walk mesh, a skin and an animation.
MdlModel VictimModel()
{
    MdlNode streamed = QuadNode("streamed");
    // Puts these indices in the .mdx as a stream, while the mesh "image" keeps its own in the
    // .mdl, so both ways of storing them can be damaged.
    streamed.mesh.indexStorage = MdlIndexStorage::PushStream;
    MdlNode light = Node(kMdlLight, "lamp");
    light.light.flareTextures = {"flare"};
    MdlNode skin = QuadNode("skin", 0.0f, kMdlSkin);
    skin.skin.boneSlots.assign(7, -1);
    MdlModel model =
        SimpleModel("victim", {QuadNode("image"), streamed, light, QuadNode("walk", 0.0f, kMdlAabb), skin});
    MdlAnimation animation;
    animation.name = "idle";
    // Nodes of an animation are found in nodeOffsets as "idle/image", with the animation's name in
    // front, apart from the model's node "image".
    animation.root = Node(kMdlAnim, "victim", {Node(kMdlAnim, "image")});
    MdlController position;
    position.times = {0.0f, 1.0f};
    position.values = {0, 0, 0, 1, 1, 1};
    animation.root.children[0].controllers = {position};
    model.animations = {animation};
    model.snaps = {{"image", "lamp", {}, {1, 0, 0, 0}}};
    return model;
}

// Each entry damages one thing in a fresh copy of the good files. The plain numbers are byte
// positions within the written records, so a change to a record's layout means going through this
// table as well.
const Corruption kCorruptions[] = {
    {"an image size beyond the file",
     [](BuiltModel& b) { bytecursor::StoreU32(b.mdl.data() + 4, 0x7FFFFFF0); }},
    {"an image smaller than the model record",
     [](BuiltModel& b) { bytecursor::StoreU32(b.mdl.data() + 4, 100); }},
    {"a negative .mdx size", [](BuiltModel& b) { bytecursor::StoreU32(b.mdl.data() + 12, 0xFFFFFFFF); }},
    {"a .mdx shorter than its sizes", [](BuiltModel& b) { b.mdx.resize(b.mdx.size() - 1); }},
    {"a model kind byte of another record", [](BuiltModel& b) { b.mdl[kMdlHeadBytes + 76] = 5; }},
    {"a root outside the image", [](BuiltModel& b) { PatchImageU32(b, 40, ImageSize(b)); }},
    {"a name table outside the image", [](BuiltModel& b) { PatchImageU32(b, 192, ImageSize(b) - 4); }},
    {"a name string outside the image",
     [](BuiltModel& b) { PatchImageU32(b, ImageU32(b, 192), ImageSize(b)); }},
    {"a name not terminated in the image",
     [](BuiltModel& b)
     {
         // The image fills the rest of the file, so this is its last byte. A name that starts here
         // runs out of the image without meeting a zero.
         b.mdl.back() = 'x';
         PatchImageU32(b, ImageU32(b, 192), ImageSize(b) - 1);
     }},
    {"a huge child count", [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["victim"] + 48, 0x10000000); }},
    {"a negative child count",
     [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["victim"] + 48, 0xFFFFFFFF); }},
    {"a child pointing back at its parent",
     [](BuiltModel& b)
     {
         // The node record has its child list at 44 and the count at 48. Entry 1 of the list now
         // names the root itself, so a reader that just followed it would descend without end.
         const uint32_t list = ImageU32(b, b.nodeOffsets["victim"] + 44);
         PatchImageU32(b, list + 4, b.nodeOffsets["victim"]);
     }},
    {"two parents sharing a child",
     [](BuiltModel& b)
     {
         // Entry 0 already names "image", so the node is now listed twice. Reading it twice would
         // give one record two places in the tree.
         const uint32_t list = ImageU32(b, b.nodeOffsets["victim"] + 44);
         PatchImageU32(b, list + 4, b.nodeOffsets["image"]);
     }},
    {"a child pointer of zero",
     [](BuiltModel& b) { PatchImageU32(b, ImageU32(b, b.nodeOffsets["victim"] + 44), 0); }},
    {"a face list outside the image",
     [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["image"] + 64, 0x1000000); }},
    {"a face naming a missing vertex",
     [](BuiltModel& b) { PatchImageU16(b, ImageU32(b, b.nodeOffsets["image"] + 60) + 20, 4); }},
    {"an index naming a missing vertex",
     [](BuiltModel& b) { PatchImageU16(b, ImageU32(b, b.nodeOffsets["image"] + 156), 9); }},
    {"indices outside the image",
     [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["image"] + 156, ImageSize(b) - 4); }},
    {"vertices outside the .mdx",
     [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["image"] + 240, 0x100000); }},
    {"a negative vertex offset",
     [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["image"] + 240, 0xFFFFFFF0); }},
    {"a stride smaller than the vertex format",
     [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["image"] + 180, 8); }},
    {"an index stream outside the .mdx",
     [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["streamed"] + 280, uint32_t(b.mdx.size()) - 8); }},
    {"an index stream cut inside a block",
     [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["streamed"] + 284, 16); }},
    {"an index stream without its end marker",
     [](BuiltModel& b)
     {
         // This offset counts from the start of the .mdx and not from the image, so the store goes
         // to those bytes directly.
         const uint32_t stream = ImageU32(b, b.nodeOffsets["streamed"] + 280);
         bytecursor::StoreU32(b.mdx.data() + stream, 0xDEAD);
     }},
    {"more indices than the stream can hold",
     [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["streamed"] + 152, 1000); }},
    {"a light with fewer flare slots than names",
     [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["lamp"] + 68, 0); }},
    {"a flare name outside the image",
     [](BuiltModel& b) { PatchImageU32(b, ImageU32(b, b.nodeOffsets["lamp"] + 112), ImageSize(b) + 10); }},
    {"a box tree looping back",
     [](BuiltModel& b)
     {
         // Byte 24 of a box tree node is its first child. The root's first child gets the root as
         // its own first child, which closes a loop of two nodes.
         const uint32_t root = ImageU32(b, b.nodeOffsets["walk"] + 288);
         PatchImageU32(b, ImageU32(b, root + 24) + 24, root);
     }},
    {"a box tree leaf naming a missing face",
     [](BuiltModel& b)
     {
         // Byte 32 of a leaf is its face. The quad has faces 0 and 1, so 7 names none.
         const uint32_t root = ImageU32(b, b.nodeOffsets["walk"] + 288);
         PatchImageU32(b, ImageU32(b, root + 24) + 32, 7);
     }},
    {"a box tree root of zero", [](BuiltModel& b) { PatchImageU32(b, b.nodeOffsets["walk"] + 288, 0); }},
    {"a bone slot outside the palette",
     [](BuiltModel& b) { PatchImageU16(b, ImageU32(b, b.nodeOffsets["skin"] + 308), 48); }},
    {"an animation entry pointing at a node",
     [](BuiltModel& b) { PatchImageU32(b, ImageU32(b, 88), b.nodeOffsets["image"]); }},
    {"controller keys beyond the key times",
     [](BuiltModel& b) { PatchImageU16(b, ImageU32(b, b.nodeOffsets["idle/image"] + 64) + 6, 3); }},
    {"controller values beyond the key values",
     [](BuiltModel& b) { PatchImageU16(b, ImageU32(b, b.nodeOffsets["idle/image"] + 64) + 10, 1); }},
    {"a negative first key",
     [](BuiltModel& b) { PatchImageU16(b, ImageU32(b, b.nodeOffsets["idle/image"] + 64) + 8, 0xFFFF); }},
    {"an unknown column code",
     [](BuiltModel& b) { b.mdl[kMdlHeadBytes + ImageU32(b, b.nodeOffsets["idle/image"] + 64) + 12] = 9; }},
    {"a snap node that is no node", [](BuiltModel& b) { PatchImageU32(b, ImageU32(b, 208), 4); }},
    {"a marked node that is no node", [](BuiltModel& b) { PatchImageU32(b, 172, 12); }},
};

TEST_F(BinaryModelReaderTest, EveryMalformedFileIsRefusedWithAWarningAndLeavesNothing)
{
    // The undamaged files have to load first. Otherwise a refusal below could come from the model
    // itself and not from the damage.
    const BuiltModel good = BuildModel(VictimModel());
    Serve("victim", good);
    ASSERT_NE(LoadModel("victim"), nullptr) << m_debugOutput;
    // The loop expects an empty model list after each refusal, so the good model must be gone
    // before it starts.
    DestroyAllModels();

    for (const Corruption& corruption : kCorruptions)
    {
        SCOPED_TRACE(corruption.what);
        // A new copy for each entry keeps the patches from adding up.
        BuiltModel bad = good;
        corruption.apply(bad);
        Serve("victim", bad);
        m_debugOutput.clear();
        EXPECT_EQ(LoadModel("victim"), nullptr);
        EXPECT_TRUE(WarnedAbout("Bad binary model victim")) << m_debugOutput;
        // A load can fail late, when buffers, flare textures and open files are already taken, so
        // each of these is counted after every entry and must be back at zero.
        EXPECT_EQ(GetModelListCount(), 0);
        EXPECT_EQ(LiveBuffers(), 0u);
        EXPECT_EQ(materials.TextureRefs(), 0);
        EXPECT_EQ(openFiles, 0);
    }
}

TEST_F(BinaryModelReaderTest, EveryTruncationOfTheFilesIsRefused)
{
    const BuiltModel good = BuildModel(VictimModel());
    // Tries every length from an empty file to one byte short of the whole, so a cut falls inside
    // each record and not just between them.
    for (size_t length = 0; length < good.mdl.size(); ++length)
    {
        BuiltModel cut = good;
        cut.mdl.resize(length);
        Serve("victim", cut);
        ASSERT_EQ(LoadModel("victim"), nullptr) << "an .mdl cut to " << length << " bytes";
    }
    // Steps of 7 keep the number of loads down. As 7 is odd, the cuts still move through all four
    // positions within a 32-bit word: 0, 7, 14, 21.
    for (size_t length = 0; length < good.mdx.size(); length += 7)
    {
        BuiltModel cut = good;
        cut.mdx.resize(length);
        Serve("victim", cut);
        ASSERT_EQ(LoadModel("victim"), nullptr) << "an .mdx cut to " << length << " bytes";
    }
    // Checked once after both loops, so a buffer left behind by a single one of the cuts still
    // shows here.
    EXPECT_EQ(LiveBuffers(), 0u);
}

} // namespace
