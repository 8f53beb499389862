; The world map's travel: the move to the area the map chose (its tag is the world-map destination), arriving
; at that area's start waypoint: "wp_fen" in the fen, "wp_start" in the marsh. Run with the area as caller.
    CallCommand 296 0           ; GetWorldMapDestination
    PushConstant string "fenhold"
    Equal string string
    JumpIfZero marsh
    PushConstant string "wp_fen"
    Jump go
marsh:
    PushConstant string "wp_start"
go:
    CallCommand 296 0           ; GetWorldMapDestination
    CallCommand 509 2           ; SetPendingTransition(destination, waypoint)
    Return
