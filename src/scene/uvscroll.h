// Scrolling texture coordinates: meshes marked "animateuv" move their first texture coordinates by their
// "uvdirection" at every gob update (not by time), each mesh once per scene update however many gobs share it.
#pragma once

class Part;

// Scrolls the marked meshes at and below the part in their model's vertex buffer.
void ScrollAnimatedUVs(Part* part);
