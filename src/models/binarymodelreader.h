// The binary model reader: ".mdl" model images with their ".mdx" vertex data, turned into Model records
// (models/modelrecords.h) with filled vertex and index buffers, materials, flare textures and supermodel.
//
// The .mdl file is a 20-byte head (byte 0 zero for the binary form, the version in bits 0-6 of byte 2 and
// the platform in bit 7, then the image size and three .mdx sizes) followed by the model image: the
// records of a 32-bit program laid out byte for byte, with offsets from the image's first byte in place of
// pointers, the Model record at offset 0. The .mdx file holds the source vertices of every mesh and packed
// index streams. The reader reads each record's fields at their byte offsets and builds native records;
// every offset, count, size and index the files hold is checked against the bytes they came from, and a
// file that fails a check gives no model (with a warning naming the model and the check) and leaves
// nothing behind. A text model file (byte 0 not zero) gives no model.
#pragma once

#include <cstdio>

struct Model;

// Opens name.mdl and name.mdx through the game's resource callbacks and loads them; null when the .mdl
// is missing, is a text model, or is malformed, and when a supermodel chain would load this model again.
// The model is listed (models/modellist.h); its .mdx stays open until it is destroyed.
Model* LoadBinaryModel(const char* name);

// The same from three streams the caller opened (the engine takes them over: they are closed when the
// load ends or, for the .mdx, when the model is destroyed). The version is not checked. A text model's
// material and model streams are read to their end and closed; the result is null.
Model* LoadBinaryModelFromFiles(FILE* mdlFile, FILE* mdxFile, FILE* materialFile);

// The name of a model format version for messages: 3..7 give "VR0027".."VR0031", others "INVALID".
const char* ModelVersionName(int version);
