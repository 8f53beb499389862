// Area geometry sources of the sample data, turned into their files by the writers:
//   "<name>.wok.json"  a room walk mesh: {"position": [x, y, z], "rects": [{"min": [x, y], "max": [x, y],
//                      "z": h, "cells": [nx, ny], "material": row, "flags": bits}, ...]}, the rectangles'
//                      faces together in one mesh (world/walkmeshdata.h lays out the file);
//   "<name>.hex.json"  a hex grid: {"edge", "start": [x, y], "width", "height", "cost": value of every
//                      cell, "blocked": [cells set to 255]} (world/hexgridparser.h reads the text);
//   "<name>.fsm.json"  a placeable's state machine: {"states": [names], "inputs": [names], "transitions":
//                      [[from, input, to], ...], "sounds": [one per state], "class": n} (world/fsm.h);
//   "<name>.pwk.json"  a placeable's walk meshes, one entry per state: {"states": [{"box": [x0, y0, x1, y1,
//                      height], "material": row, "walkTo": [[x, y, z, facing], ...]}, ...]}, "box" left out
//                      for a state that blocks nothing (world/placeablewalkmesh.h).
#pragma once

#include <string>

namespace veskdata
{

// The file's bytes; throws ContentError (naming `source`) for a mistake in the source.
std::string MakeWalkMesh(const std::string& jsonText, const std::string& source);
std::string MakeHexGrid(const std::string& jsonText, const std::string& source);
std::string MakeFsm(const std::string& jsonText, const std::string& source);
std::string MakePwk(const std::string& jsonText, const std::string& source);

} // namespace veskdata
