; A short fly-by of the marsh: the caller's cutscene starts, the camera rides the camera model "cam_flyby"
; along the shore for its "flyby" animation, and the model's "script_cs_flybyend" event near the end runs
; cs_flybyend, which ends the cutscene.
    PushConstant object 0       ; the caller is the cutscene's subject
    CallCommand 181 1           ; StartCutscene(caller)
    PushConstant int 0          ; no conversation wait
    PushConstant int 0          ; played once
    PushConstant float 50.0     ; field of view
    PushConstant string "flyby"
    PushConstant string "cam_flyby"
    CallCommand 253 5           ; CameraPlayAnimation(model, animation, 50.0, once, no wait)
    Return
