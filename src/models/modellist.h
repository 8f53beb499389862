// The model list and the loading entry: every Model that exists is listed by name, and LoadModel is the one
// road by which scene objects, the game and the binary reader's supermodel step get a model.
//
// The list is sorted by name without regard to case; models of equal name keep the order of their
// insertion. A listed model is handed out as it is: the list holds no reference, the holders count
// themselves (ModelBase::AddRef).
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/vectormath.h"

struct Model;

// The listed model of that name, or the model loaded from name.mdl / name.mdx; null for a null or empty
// name, "NULL" (any case), a missing or bad file, and a file whose model carries another name (that model
// stays listed under its own name unless a model of that name was listed before).
Model* LoadModel(const char* fileName);
// The model of three open streams (taken over by the engine); when a model of the same name is listed
// already, the new one is destroyed and the listed one returned. Null for a null model stream.
Model* LoadModelFromFiles(FILE* modelFile, FILE* vertexFile, FILE* materialFile);

// The listed model of that name (any case), or null.
Model* FindModel(const char* name);
// Inserts the model after every listed model whose name is equal or lower.
void AddModelToList(Model* model);
// Removes the model's entry; nothing when it is not listed. The storage goes with the last entry.
void RemoveModelFromList(Model* model);
int32_t GetModelListCount();
Model* GetListedModel(int32_t index);

// Orientation keys packed in 32 or 64 bits, decoded to (w, x, y, z); w is derived from x, y and z (or 0
// with x, y, z made unit length when they are already longer than 1).
Quaternion& DecodeQuaternion32(Quaternion& out, uint32_t key);
Quaternion& DecodeQuaternion64(Quaternion& out, uint32_t first, uint32_t second);
