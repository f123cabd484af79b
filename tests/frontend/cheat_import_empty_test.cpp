// The import list of a "cheat.txt" that holds no line at all (only blank lines, or lines that
// start with a NUL byte): paging and taking a line find nothing and touch no line.
#include "cheat_script.h"
#include "frontend/cheat_menu.h"

namespace {

using CheatImportEmpty = ScriptedTest;

TEST_F(CheatImportEmpty, PagingAndTakingOnAnEmptyListTakeNothing) {
    // Blank lines, and a line that starts with NUL bytes (read as an empty line).
    const char text[] = "   \r\n\n\0\0\0"
                        "00l a0\n";
    write_file(at_home("cheat.txt"), std::string(text, sizeof text - 1));
    script.tap(button::RIGHT).tap(button::A).tap(button::DOWN).tap(button::B).tap(button::SELECT);
    EXPECT_FALSE(import_cheat(*f, 3));
    EXPECT_TRUE(f->cheats.import_lines.empty());
    EXPECT_EQ(f->cheats.cheats[3].status, CHEAT_EMPTY);
}

} // namespace
