; The snare springs at whoever steps up to it: a dart flies from its jaws at the player and takes 12 health
; (effect row 21) where it strikes. Run on the trigger in front of the snare.
    PushConstant int 12         ; the effect's parameter: 12 health
    PushConstant int 21         ; effect row 21: health damage
    PushConstant int 3          ; spell row 3: the snare's dart
    PushConstant float -6.0
    PushConstant float 6.0
    PushConstant float 0.8      ; the snare's jaws
    CallCommand 548 0           ; GetPlayerCreature
    PushConstant int 0
    PushConstant string "pl_snare"
    CallCommand 200 2           ; GetObjectByTag("pl_snare", 0)
    CallCommand 1044 6          ; LaunchTrapProjectile(snare, player, jaws, 3, 21, 12)
    MoveStackPointer -4         ; its result is not used
    Return
