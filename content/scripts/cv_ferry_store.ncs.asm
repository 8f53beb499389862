; Conversation reply script: the player asks to trade. While the reed watch waits for the heron to be told,
; telling it is the watch's last task; then the ferryman hands over an amulet for his gems and his store
; opens as it stands.
    PushConstant int 1          ; task group 1: the ferry
    PushConstant string "q_marsh"
    CallCommand 901 2           ; GetTaskGroupActive("q_marsh", 1)
    JumpIfZero trade
    PushConstant int 3          ; task 3: tell the heron
    PushConstant int 1
    PushConstant string "q_marsh"
    CallCommand 749 3           ; SetTaskComplete("q_marsh", 1, 3)
trade:
    PushConstant int 1          ; the ferryman's amulet: three sockets for the gems he sells
    CallCommand 891 1           ; SetAmuletType(1)
    PushConstant int 0
    PushConstant string "st_ferryman"
    CallCommand 200 2           ; GetObjectByTag("st_ferryman", 0)
    CallCommand 378 1           ; OpenStore(store)
    Return
