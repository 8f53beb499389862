; The marsh's intro scene, run by the trigger in the south-west corner of the shore when the player walks
; in: the player's input is held and the camera rides the camera model cam_flyby along the shore for its
; "flyby" animation. The model's "script_cs_flybyend" event near its end runs cs_flybyend, which ends the
; scene; the player may skip it sooner (cs_marsh_skip). The scene's speech plays over the flyby.
    PushConstant int 0          ; not a conversation: letterbox bars and the input held
    PushConstant object 0       ; the trigger stands as the scene's subject
    CallCommand 181 2           ; StartCutscene(self, 0)
    PushConstant int 0          ; no conversation wait
    PushConstant int 0          ; played once
    PushConstant float 50.0     ; field of view
    PushConstant string "flyby"
    PushConstant string "cam_flyby"
    CallCommand 253 5           ; CameraPlayAnimation(model, animation, 50.0, once, no wait)
    PushConstant string "cs_marsh_intro"
    CallCommand 431 1           ; PlayNamedCue: the scene's speech, the heron's face moving to it
    Return
