; The heron-rider's launch: the player stepping onto the old flight stone starts a flight of the marsh group
; (missions of group 1), and the flight brings the player back to the stone's waypoint. Others crossing the
; stone start nothing.
    CallCommand 25 0            ; GetEnteringObject
    CallCommand 548 0           ; GetPlayerCreature
    Equal object object
    JumpIfZero done             ; only the player takes the flight
    PushConstant string "wp_mgreturn"
    PushConstant string "duskmarsh"
    PushConstant int 1
    CallCommand 147 3           ; StartMiniGameMission(1, "duskmarsh", "wp_mgreturn")
done:
    Return
