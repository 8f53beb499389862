#include "script/commands.h"

#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"

bool ScriptObjectExists(uint32_t objectId)
{
    const CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CGameObject* pObject = nullptr;
    return pStorage != nullptr && pStorage->LookupObject(objectId, &pObject) == OBJECT_LOOKUP_FOUND;
}

void InstallObjectCommands(CScriptCommandTable& table)
{
}
