// Blueprints (the GFF templates of game objects: "ARE ", "CRE ", "TRG ", "PLA ", "STO ", "CWD ", "SND " and
// the waypoints' "WAY ") as an object takes its blueprint in the running game: the same bytes as a loose
// resource of each blueprint type, acquired, checked and read into its class's record, then given back.
#include "support/gameenv.h"

#include "objects/areablueprint.h"
#include "objects/blueprint.h"
#include "objects/creatureblueprint.h"
#include "objects/objectblueprints.h"

namespace
{

template <class T> void AcquireAndDrop(const char* extension, uint16_t resType, const uint8_t* data, size_t size)
{
    veskfuzz::PutOverrideResource("fuzzbp", extension, data, size);
    CRes* blueprint = CBlueprint::Acquire<T>(CResRef("fuzzbp"), resType);
    CBlueprint::Drop(blueprint);
    veskfuzz::RemoveOverrideResource("fuzzbp", extension);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::EnsureSampleGame();
    // Only the type whose file type the bytes carry reads them; the others refuse them at the header.
    AcquireAndDrop<CAreaBlueprint>("are", CAreaBlueprint::kResType, data, size);
    AcquireAndDrop<CCreatureBlueprint>("cre", CCreatureBlueprint::kResType, data, size);
    AcquireAndDrop<CTriggerBlueprint>("trg", CTriggerBlueprint::kResType, data, size);
    AcquireAndDrop<CPlaceableBlueprint>("pla", CPlaceableBlueprint::kResType, data, size);
    AcquireAndDrop<CStoreBlueprint>("sto", CStoreBlueprint::kResType, data, size);
    AcquireAndDrop<CCrowdBlueprint>("cwd", CCrowdBlueprint::kResType, data, size);
    AcquireAndDrop<CSoundObjectBlueprint>("snd", CSoundObjectBlueprint::kResType, data, size);
    AcquireAndDrop<CSoundObjectBlueprint>("way", RESTYPE_WAY, data, size);
    return 0;
}
