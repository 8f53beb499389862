; Run by the "script_cs_flybyend" event of the camera model cam_flyby: ends the fly-by's cutscene, which hands
; the camera back to the player.
    CallCommand 182 0           ; EndCutscene()
    Return
