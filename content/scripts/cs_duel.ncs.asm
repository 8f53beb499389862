; The raiders' duel, run by the trigger tr_duel on the west shore when the player walks in (once): a
; letterboxed scene in which the camera glides to the camera waypoint cam_duel west of the raiders' camp, the
; raiders' fighting ground is held in combat without a foe (scripted moves are combat moves) and the picture
; dims towards the fade colour; as the camera comes to rest the first raider feints at the second with a wing
; jab that runs into a beak thrust (scripted move row 1 of its style, in place) and the second staggers (hit
; reaction 14). Four seconds after the start the trigger ends the scene (the second half, below): the camera
; and the player's control come back, the raiders' ground lets its fight go and is armed for the player
; again, and the tint is lifted at once.
    CallCommand 25 0            ; GetEnteringObject
    CallCommand 548 0           ; GetPlayerCreature
    Equal object object
    JumpIfZero done             ; only the player starts the scene
    PushConstant int 0
    PushConstant object 0
    CallCommand 51 2            ; GetLocalInt(self, 0): the scene has played
    JumpIfZero play
    Jump done
play:
    PushConstant int 1
    PushConstant int 0
    PushConstant object 0
    CallCommand 55 3            ; SetLocalInt(self, 0, 1)
    PushConstant int 0          ; not a conversation: letterbox bars and the input held
    PushConstant object 0       ; the trigger stands as the scene's subject
    CallCommand 181 2           ; StartCutscene(self, 0)
    PushConstant int 1
    PushConstant int 0
    PushConstant string "tr_raiders"
    CallCommand 200 2           ; GetObjectByTag("tr_raiders", 0)
    CallCommand 890 2           ; SetCombatAreaHold(raiders' ground, 1): their fight may start without a foe
    PushConstant int 0
    PushConstant int 0
    PushConstant string "tr_raiders"
    CallCommand 200 2
    CallCommand 872 2           ; SetCombatAreaState(raiders' ground, 0)
    PushConstant int 1
    PushConstant int 0
    PushConstant string "tr_raiders"
    CallCommand 200 2
    CallCommand 872 2           ; SetCombatAreaState(raiders' ground, 1): the raiders square up
    PushConstant int 0          ; not waited for
    PushConstant float 1.5      ; seconds
    PushConstant int 0
    PushConstant string "cam_duel"
    CallCommand 200 2           ; GetObjectByTag("cam_duel", 0)
    CallCommand 246 3           ; CameraMoveToWaypoint(waypoint, 1.5, 0)
    MarkResumePoint feint
    PushConstant float 1.5
    CallCommand 7 2             ; DelayCommand(1.5, the feint): the raiders have squared up by then
    MarkResumePoint finish
    PushConstant float 4.0
    CallCommand 7 2             ; DelayCommand(4.0, the end of the scene)
    PushConstant float 1.5      ; seconds
    PushConstant float 0.6      ; the tint's amount
    CallCommand 853 2           ; FadeScreenTint(0.6, 1.5)
done:
    Return
; The feint, run on the trigger a second and a half after the scene began, as the camera comes to rest.
feint:
    PushConstant int 0          ; scripted-move table row 0: in place
    PushConstant float 0.0      ; effect time
    PushConstant int 0          ; effect parameter
    PushConstant int 0          ; effect type 0: no effect
    PushConstant int 14         ; the partner's reaction: a stagger
    PushConstant int 1          ; cutscene move row 1: wing jab, then beak thrust
    PushConstant int 0
    PushConstant string "cr_raider_b"
    CallCommand 200 2           ; GetObjectByTag("cr_raider_b", 0)
    PushConstant int 0
    PushConstant string "cr_raider_a"
    CallCommand 200 2           ; GetObjectByTag("cr_raider_a", 0)
    CallCommand 980 8           ; QueueFightMove(raider a, raider b, 1, 14, 0, 0, 0.0, 0)
    MoveStackPointer -4         ; its result is not used
    Return
; The end of the scene, run on the trigger four seconds after it began.
finish:
    CallCommand 182 0           ; EndCutscene()
    PushConstant int 0
    PushConstant int 0
    PushConstant string "tr_raiders"
    CallCommand 200 2
    CallCommand 890 2           ; SetCombatAreaHold(raiders' ground, 0): the staged fight is over
    PushConstant int 1
    PushConstant int 0
    PushConstant string "tr_raiders"
    CallCommand 200 2
    CallCommand 872 2           ; SetCombatAreaState(raiders' ground, 1): armed for the player again
    PushConstant float 0.0      ; at once
    PushConstant float 1.0      ; no tint
    CallCommand 853 2           ; FadeScreenTint(1.0, 0.0)
    Return
