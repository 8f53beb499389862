; The marsh's start script, run on the area each time the player enters it: counts the visits in the global
; MARSH_VISITS, which the campaign saves with the game, and lays a chi orb by the path (ground piles are not
; saved, so every entry lays it anew).
    PushConstant string "MARSH_VISITS"
    CallCommand 580 1           ; GetGlobalInt
    PushConstant int 1
    Add int int
    PushConstant string "MARSH_VISITS"
    CallCommand 581 2           ; SetGlobalInt(name, visits + 1)
    PushConstant string "wp_orb"
    CallCommand 197 1           ; GetWaypointByTag
    CallCommand 213 1           ; GetLocation
    PushConstant int 6          ; the chi orb's item row
    CallCommand 149 2           ; CreateGroundPile(item, location)
    Return
