; The heron-rider's launch: stepping onto the old flight stone starts a flight of the marsh group (missions
; of group 1), and the flight brings the player back to the stone's waypoint.
    PushConstant string "wp_mgreturn"
    PushConstant string "duskmarsh"
    PushConstant int 1
    CallCommand 147 3           ; StartMiniGameMission(1, "duskmarsh", "wp_mgreturn")
    Return
