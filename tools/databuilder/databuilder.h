// The sample-data builder: turns the readable sources in content/ into the game's install folder.
//
// content/manifest.json says what goes where: plain files copied as they are (the settings file),
// folders to create, key files with their BIF archives, capsules, resource images, loose resources in a
// folder, talk tables, and the compiled-program files the renderer opens by name (one line of text each:
// the device draws with its own GLSL program of that name). A resource is named by its source file:
// "tables/2DAs.2da" is the resource "2DAs" of type "2da". The source's ending says how it is made:
//   "<name>.2da"       a 2DA in text form, checked and stored packed ("V2.b"; text when too large);
//   "<name>.tga.json"  a small generated picture, stored as an uncompressed 32-bit TGA;
//   "<name>.mdl.json"  a binary model (see modeljson.h), stored as its ".mdl" and ".mdx";
//   "<name>.wok.json", "<name>.hex.json" a room walk mesh or an area's hex grid (see worldjson.h);
//   "<name>.<ext>.json" a GFF structure of resource type <ext> (see gffjson.h), written by CResGFF;
//   "<name>.<ext>"     any other file of a known resource type, stored as it is.
// A talk table is made from a JSON list of {"strref", "text"} entries, optionally over the entries of a
// "base" source (a female table over the male one, say). Everything written depends only on
// the sources, so two builds give the same bytes.
#pragma once

#include "databuilder/twodatext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veskdata
{

// One resource made from a source file.
struct BuiltResource
{
    std::string name;
    uint16_t type = 0;
    std::string data;
};

// Makes the resource of a source file (a path relative to `contentDir`, '/' separators). Throws
// ContentError for an unknown ending, a bad name or a bad source.
BuiltResource MakeResource(const std::string& contentDir, const std::string& relativePath);

// The resources of a source file: MakeResource's one, or for "<name>.mdl.json" (databuilder/modeljson.h) the
// model's ".mdl" and ".mdx".
std::vector<BuiltResource> MakeResourcesOf(const std::string& contentDir, const std::string& relativePath);

// The name of the list of written files inside the install folder. The build system uses it as its
// stamp; the next build deletes the files it lists that are no longer made.
constexpr const char* kWrittenListName = ".vesk-data";

// Builds the install folder `outDir` (created when missing) from `contentDir`. Returns the files written,
// as paths relative to `outDir` with '/' separators, sorted. Throws ContentError for a mistake in the
// sources and std::runtime_error when a file cannot be written.
std::vector<std::string> BuildInstallFolder(const std::string& contentDir, const std::string& outDir);

} // namespace veskdata
