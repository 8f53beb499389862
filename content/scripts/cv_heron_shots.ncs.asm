; Camera script of the heron's conversation: queues two camera waypoint shots, the ferry landing for three
; seconds, then the heron's reeds for two. Run on the conversation's owner while the conversation's cutscene
; runs; the camera plays the first shot in the next frame and the second three seconds later.
    PushConstant int 1          ; queued
    PushConstant float 3.0      ; seconds
    PushConstant int 0          ; the first object with the tag
    PushConstant string "cam_ferry"
    CallCommand 200 2           ; GetObjectByTag
    CallCommand 246 3           ; CameraMoveToWaypoint(waypoint, 3.0, queued)
    PushConstant int 1
    PushConstant float 2.0
    PushConstant int 0
    PushConstant string "cam_heron"
    CallCommand 200 2
    CallCommand 246 3
    Return
