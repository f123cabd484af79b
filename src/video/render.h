#pragma once
#include <cstdint>

#include "video/frame.h"

struct VdpState;

// Per-frame renderer state: the frame being drawn and the colour table of SCREEN 8 / YJK.
struct RenderState {
    FrameTarget frame;
    ScreenEightColors screen_eight_colors{};
    int top_border = 18; // frame row of display line 0, fixed when line 0 is drawn
};

using RenderFn = void (*)(VdpState& vdp, RenderState& rs, int line);

// Renderer of each ScrMode (0..13; 9..12 are never selected through this table).
extern const RenderFn kRenderers[14];
void render_yjk(VdpState& vdp, RenderState& rs, int line);
void render_yae(VdpState& vdp, RenderState& rs, int line);
void check_sprite_collision(VdpState& vdp);
