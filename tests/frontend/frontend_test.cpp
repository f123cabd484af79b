// The front-end record as a fresh program has it, and the per-game paths.
#include <memory>

#include "common/frontend_fixture.h"

namespace {

TEST(FrontendRecord, FreshRecordDefaults) {
    FakeClock clock;
    auto f = std::make_unique<Frontend>(&clock);
    EXPECT_EQ(f->HomeDir, ".");
    EXPECT_EQ(f->GameName, "carta");
    EXPECT_EQ(f->clock, &clock);
    EXPECT_EQ(f->platform.clock, &clock);
    EXPECT_EQ(f->platform.cpu_clock, 336);
    EXPECT_EQ(output_volume(f->platform), 50);
    EXPECT_EQ(f->output.next_frame_time, 1u);
    EXPECT_EQ(game_file_path(*f, "kbd", "kbd"), "./kbd/carta.kbd");
    f->GameName = "knight";
    EXPECT_EQ(game_file_path(*f, "save", "sta"), "./save/knight.sta");
    // Without a clock of its own it uses the SDL timer.
    Frontend g;
    EXPECT_NE(g.clock, nullptr);
    EXPECT_EQ(g.platform.clock, g.clock);
}

} // namespace
