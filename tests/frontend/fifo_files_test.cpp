// A FIFO (or a device) where a per-game file belongs: every reader treats it as a file that is
// not there, at once, instead of waiting for a writer that never comes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "fixture.h"
#include "frontend/cheats.h"
#include "frontend/joystick_menu.h"
#include "frontend/key_mapping.h"
#include "frontend/settings_menu.h"
#include "frontend/text_editor.h"

namespace {

class FifoFiles : public FrontendTest {};

TEST_F(FifoFiles, PerGameReadersTreatAFifoAsNoFile) {
    testutil::TempDir dir;
    const std::string fifo = dir.file("game.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero").c_str()), 0);
    const struct {
        const char* file;
        std::function<bool(const char*)> read; // true when the file was read
    } readers[] = {
        {"settings", [&](const char* p) { return read_game_settings_file(*f, p); }},
        {"joystick", [&](const char* p) { return read_joystick_file(*f, p); }},
        {"keys", [&](const char* p) { return load_key_mapping(*f, p); }},
        {"cheats", [&](const char* p) { return read_cheat_file(*f, p); }},
        {"comment", [&](const char* p) { return load_document(f->editor, p); }},
    };
    for (const auto& r : readers) {
        for (const std::string& path : {fifo, dir.file("zero")}) {
            SCOPED_TRACE(std::string(r.file) + " from " + path);
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                alarm(5); // a reader that waits is ended by the alarm
                _exit(r.read(path.c_str()) ? 1 : 0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status)) << "the reader hung";
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the reader took it for a file";
        }
    }
}

} // namespace
