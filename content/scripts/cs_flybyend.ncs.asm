; Run by the "script_cs_flybyend" event of the camera model cam_flyby: ends the fly-by's cutscene, which hands
; the camera back to the player; Reed, met on the shore, joins the player (one already with the player stays
; as it is).
    CallCommand 182 0           ; EndCutscene()
    PushConstant int 1
    PushConstant int 0
    CallCommand 307 2           ; SetHenchmanState(0, 1)
    PushConstant int 0
    CallCommand 327 1           ; SelectHenchman(0)
    Return
