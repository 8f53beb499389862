; The heron hops over to the reeds and looks about there: it jumps to the waypoint "wp_reeds", taking the
; waypoint's facing, and then plays its turning animation for two seconds. Run on the heron.
    PushConstant int 0          ; no hex test
    PushConstant string "wp_reeds"
    CallCommand 197 1           ; GetWaypointByTag
    CallCommand 213 1           ; GetLocation
    CallCommand 214 2           ; ActionJumpToLocation(location, 0)
    PushConstant float 2.0
    PushConstant float 1.0
    PushConstant int 38         ; turnl
    CallCommand 40 3            ; ActionPlayAnimation(38, 1.0, 2.0)
    Return
