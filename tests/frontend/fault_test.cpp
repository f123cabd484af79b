// Saving when the disk says no: into a read-only folder, past the file-size limit, and over a
// read-only file. Every file the front-end saves reports the failure and leaves the earlier
// file as it was.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/test_machine.h"
#include "fixture.h"
#include "frontend/cheats.h"
#include "frontend/joystick_menu.h"
#include "frontend/key_mapping.h"
#include "frontend/save_slots.h"
#include "frontend/settings_menu.h"
#include "frontend/text_editor.h"

namespace {

enum class Fault { ReadOnlyFolder, FileSizeLimit, ReadOnlyFile };

// Runs `body` in a child process under the fault; returns the body's result (or -1 when the
// child did not end normally). As root, file permissions mean nothing, so the child first
// becomes the unprivileged user 65534.
// A read-only file is protected even from root: the child keeps its user.
int run_with_fault(Fault fault, const std::string& folder, const std::string& file,
                   const std::function<int()>& body) {
    if (fault == Fault::ReadOnlyFile) chmod(file.c_str(), 0444);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        if (fault == Fault::ReadOnlyFolder) {
            chmod(folder.c_str(), 0555);
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        } else if (fault == Fault::FileSizeLimit) {
            const rlimit limit{16, 16}; // bytes: every file here is longer
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        _exit(body());
    }
    int status = 0;
    const bool ended = waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    chmod(folder.c_str(), 0755);
    chmod(file.c_str(), 0644);
    return ended ? WEXITSTATUS(status) : -1;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class SaveFaults : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        home = temp_folder("faults");
        for (const char* d : {"save", "set", "kbd", "joy", "cht", "txt"})
            std::filesystem::create_directories(home + "/" + d);
        f->HomeDir = home;
        f->GameName = "game";
        testutil::install_cbios(home);
        f->machine.config.rom_dir = home;
        f->machine.config.cartridge[0].clear();
        f->machine.config.state_file = home + "/none.sta";
        ASSERT_TRUE(machine_start(f->machine, machine_config(*f)));
        std::strcpy(f->cheats.cheats[0].comment, "lives of the hero"); // longer than 16 bytes
        f->cheats.cheats[0].status = 1;
        f->cheats.cheats[0].address = 0x123;
        f->cheats.cheats[0].value = 9;
    }
    std::string home;
};

struct Writer {
    const char* name;
    const char* file; // under HomeDir
    std::function<bool(Frontend&, const std::string& path)> write; // true when written
};

TEST_F(SaveFaults, EarlierFileSurvivesEveryFailedSave) {
    const Writer writers[] = {
        {"save state", "save/sav_game_0.sta", [](Frontend& f, const std::string&) { return save_to_slot(f, 0); }},
        {"settings", "set/game.set", [](Frontend& f, const std::string&) { return write_settings_file(f); }},
        {"key mapping", "kbd/game.kbd",
         [](Frontend& f, const std::string& p) { return save_key_mapping(f, p.c_str()); }},
        {"joystick", "joy/game.joy", [](Frontend& f, const std::string&) { return write_joystick_file(f); }},
        {"cheats", "cht/game.cht", [](Frontend& f, const std::string&) { return write_cheat_file(f); }},
        {"comment", "txt/game.txt",
         [](Frontend& f, const std::string& p) {
             editor_insert_text(f.editor, "a longer comment than the file-size limit allows");
             return save_document(f.editor, p.c_str());
         }},
    };
    for (const Writer& w : writers) {
        const std::string path = home + "/" + w.file;
        const std::string folder = path.substr(0, path.rfind('/'));
        for (Fault fault : {Fault::ReadOnlyFolder, Fault::FileSizeLimit, Fault::ReadOnlyFile}) {
            SCOPED_TRACE(testing::Message()
                         << w.name
                         << (fault == Fault::ReadOnlyFolder  ? ", read-only folder"
                             : fault == Fault::FileSizeLimit ? ", file-size limit"
                                                             : ", read-only file"));
            // The earlier file, saved the ordinary way (the comment: any earlier text).
            if (std::string(w.name) == "comment") {
                testutil::write_file(path, {'o', 'l', 'd', '\r', '\n'});
                ASSERT_TRUE(load_document(f->editor, path.c_str()));
            } else {
                ASSERT_TRUE(w.write(*f, path));
            }
            const std::string earlier = contents(path);
            ASSERT_FALSE(earlier.empty());
            f->machine.mem.ram_block[100] ^= 0xFF; // the state to save differs from the earlier one

            EXPECT_EQ(
                run_with_fault(fault, folder, path, [&] { return w.write(*f, path) ? 1 : 0; }), 0)
                << "the save was not reported as failed";
            EXPECT_EQ(contents(path), earlier) << "the earlier file changed";
            EXPECT_TRUE(testutil::temporary_files(folder).empty())
                << "a temporary file was left behind";
        }
    }
}

} // namespace
