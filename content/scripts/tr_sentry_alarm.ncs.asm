; The sentry's ring: when the player steps into it the reed sentry turns on the player. It joins the raiders'
; faction, flares up in embers (visual effect row 1) and stops walking its rounds, and the ring's fight
; starts with the sentry in it. The ring's local int 1 keeps the alarm from going twice. Run on the ring.
    CallCommand 25 0            ; GetEnteringObject
    CallCommand 548 0           ; GetPlayerCreature
    Equal object object
    JumpIfZero done
    PushConstant int 1
    PushConstant object 0       ; the ring
    CallCommand 51 2            ; GetLocalInt(ring, 1)
    JumpIfNotZero done
    PushConstant int 1
    PushConstant int 1
    PushConstant object 0
    CallCommand 55 3            ; SetLocalInt(ring, 1, 1)
    PushConstant int 1
    PushConstant int 2
    PushConstant int 0
    PushConstant string "cr_sentry"
    CallCommand 200 2           ; GetObjectByTag("cr_sentry", 0)
    CallCommand 55 3            ; SetLocalInt(sentry, 2, 1)
    PushConstant int 2          ; the raiders' faction, hostile to the player
    PushConstant int 0
    PushConstant string "cr_sentry"
    CallCommand 200 2
    CallCommand 412 2           ; SetFaction(sentry, 2)
    PushConstant int 1          ; visual effect row 1: the ember burst
    PushConstant int 0
    PushConstant string "cr_sentry"
    CallCommand 200 2
    CallCommand 209 2           ; ApplyVisualEffectToObject(sentry, 1)
    PushConstant int 0
    PushConstant string "cr_sentry"
    CallCommand 200 2
    PushConstant object 0
    CallCommand 875 2           ; AddCombatAreaParticipant(ring, sentry)
    PushConstant int 1
    PushConstant object 0
    CallCommand 872 2           ; SetCombatAreaState(ring, 1)
done:
    Return
