#include "video/render.h"

#include "video/vdp.h"

// Interim renderers: the screen-mode renderers replace these.
namespace {
void render_none(VdpState&, RenderState&, int) {}
} // namespace

const RenderFn kRenderers[14] = {render_none, render_none, render_none, render_none, render_none,
                                 render_none, render_none, render_none, render_none, render_none,
                                 render_none, render_none, render_none, render_none};
void render_yjk(VdpState&, RenderState&, int) {}
void render_yae(VdpState&, RenderState&, int) {}
void check_sprite_collision(VdpState&) {}
