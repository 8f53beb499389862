// Teardown of model records: the destroy routines of model and animation heads, the release of the device
// resources, materials and textures that node records hold, and the destruction of node records made by
// code (the capsule volumes of projectiles, the animation nodes the scene engine assembles).
//
// A node's kind word doubles as its released marker: it is 0 once the node's resources were given back, and
// every release below passes such a node over, so each material and texture is given back once.
#pragma once

#include <cstdint>

struct ModelBase;
struct Model;
struct ModelNode;
struct LightNode;

// The destroy routine of a Model: leaves the model list, releases the supermodel, runs every animation's
// routine (last first), frees the stream-buffer table and releases the node tree's resources.
void DestroyModelRoutine(ModelBase* head);
// The destroy routine of every other head: releases the node tree's resources.
void DestroyPlainHeadRoutine(ModelBase* head);

// Gives back the resources of a node subtree: flare textures of lights; stream tables and materials of
// meshes. Children go last first, also below dangly bones.
void ReleaseNodeResources(ModelNode* node);
// Destroys a node record made by code with its subtree (children last first); a plain mesh among them also
// frees its index buffer and gives its material back.
void DestroyNodeRecord(ModelNode* node);

// Appends a buffer handle / a light node to the model that owns the node.
void AddBufferHandleToOwner(ModelNode* node, int32_t handle);
void AddLightToOwner(LightNode* light);

// A Model made by code (the scene's placeholder models): the defaults, the model destroy routine, a
// one-byte placeholder vertex buffer, and a place in the model list.
Model* CreateModel(const char* name);
