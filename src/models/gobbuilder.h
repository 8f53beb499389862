// Gob creation from models: the one road by which game code gets a scene object for a model name, with
// its whole part tree built, prepared, its references instanced and its bookkeeping lists filled.
#pragma once

#include <cstdio>

class Gob;
class Part;
struct ModelNode;

// The model (from the three open streams when a model stream is given, else by file name) as a new gob at
// the origin with scale 1, named `gobName` or, when that is null or empty, after the model (the name may
// come back numbered). Null when there is no model.
Gob* CreateModelGob(const char* fileName, const char* gobName, FILE* modelFile, FILE* vertexFile,
                    FILE* materialFile);

// A part tree of the node tree's shape and order. A node whose kind has no part leaves a null child, so
// the indices of the two trees still match. Null for a null node and a root without a part. A node tree
// that loops back on itself is refused (null): readers check for that, but code-made trees may not.
Part* BuildPartTree(ModelNode* node);
// BuildPartTree, then Prepare on the new root.
Part* BuildPartTreeAndPrepare(ModelNode* node);
// Gives the tree to the gob: every part learns the gob, then each hears OnAttachToGob; the main tree also
// fills the gob's trail, cloth, dangly-chain and volume lists. References are instanced last, then the gob
// hears "tree attached".
void AttachPartTree(Part* root, Gob* gob, bool main);
// Run once after the trees are built: attaches them, resolves the cloth and dangly-bone references,
// publishes the bounds and places the cloth.
void InitGobFromPartTrees(Gob* gob);
