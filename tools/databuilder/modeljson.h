// Binary models written in JSON, made into ".mdl" and ".mdx" files by the model writer.
//
//   { "name": "chair01",                       the model's name (the file's name must match it)
//     "supermodel": "NULL",  "displayMode": 1,  "fog": 1,  "flags": 0,
//     "boxMin": [x, y, z],  "boxMax": [x, y, z],  "radius": r,       optional, the record defaults else
//     "root": NODE }
//   NODE  = { "name": "seat", "kind": KIND,       names of 1 to 31 characters, unique in the model
//             "position": [x, y, z], "orientation": [w, x, y, z], "scale": s,   optional
//             "children": [ NODE, ... ],
//             ... the fields of its kind }
//   KIND  = "node" | "mesh" | "skin" | "light" | "camera" | "reference"
//   mesh and skin:
//     "materialId": n, "texture1": "lm_name", "alpha": a, "selfIllum": [r, g, b], "shadow": n,
//     "render": true, "colour": "RRGGBBAA"        (one vertex colour for the whole mesh; optional)
//     "boxes": [ { "min": [x, y, z], "max": [x, y, z], "bone": "name" } ]
//         each box adds 24 vertices (normals out, one texture set over each face) and 12 triangles;
//         a skin's box is bound with weight 1 to its bone, a node of the model
//   light: "color": [r, g, b], "radius": r, "multiplier": m, "shadow": n, "priority": n,
//          "ambientOnly": n, "sceneAmbientOnly": n, "affectType": n
//          (a scene-ambient light gives the scene its ambient colour near it instead of lighting objects)
//   reference: "refModel": "name", "refScale": s
// A skin's bind pose is the node tree as written: each bone's inverse bind transform is the inverse of its
// transform in the model's frame, and the skin node is expected to sit at the model's origin.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "writers/modelwriter.h"

namespace veskdata
{

// The model a JSON description gives. Throws ContentError (naming `source`) for a mistake.
veskwriters::MdlModel ParseModelJson(const nlohmann::json& spec, const std::string& source);

} // namespace veskdata
