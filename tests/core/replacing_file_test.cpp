// Saving through a temporary file renamed over the old one: links are written through, what is
// not a writable regular file is never replaced, saves running at once all succeed, and the
// temporary files of killed saves do not pile up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "common/test_machine.h"
#include "common/test_process.h"
#include "core/replacing_file.h"
#include "core/savestate.h"

using namespace testutil;

namespace {

std::vector<uint8_t> bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

bool save(const std::string& path, const std::string& text) {
    ReplacingFile out(path);
    return out.stream() && std::fwrite(text.data(), 1, text.size(), out.stream()) == text.size() &&
           out.commit();
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode;
}

// A child process that starts a save of `path`, writes `text`, then waits for a byte on its pipe
// before it commits (or, with `die`, kills itself before committing). The parent reads one byte
// from `ready` once the temporary file is written.
struct Saver {
    pid_t pid = -1;
    int go = -1, ready = -1;

    Saver(const std::string& path, const std::string& text, bool die) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            close(to_child[1]);
            close(from_child[0]);
            ReplacingFile out(path);
            const bool written =
                out.stream() &&
                std::fwrite(text.data(), 1, text.size(), out.stream()) == text.size() &&
                std::fflush(out.stream()) == 0;
            char c = written ? 'w' : 'x';
            if (write(from_child[1], &c, 1) != 1) _exit(3);
            if (die) raise(SIGKILL);
            if (read(to_child[0], &c, 1) != 1) _exit(4);
            _exit(written && out.commit() ? 0 : 1);
        }
        close(to_child[0]);
        close(from_child[1]);
        go = to_child[1];
        ready = from_child[0];
    }
    // True when the child has written its temporary file.
    bool written() {
        char c = 0;
        return read(ready, &c, 1) == 1 && c == 'w';
    }
    // Lets the child commit; its exit status (0: committed), or -1 when it was killed.
    int finish() {
        const char c = 'g';
        if (write(go, &c, 1) != 1) {
        } // a killed child has no reader any more
        close(go);
        close(ready);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

class ReplacingFileTest : public ::testing::Test {
  protected:
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
    TempDir dir;
};

TEST_F(ReplacingFileTest, SymbolicLinksAreWrittenThroughToTheirTarget) {
    ASSERT_TRUE(make_dirs({dir.file("states"), dir.file("links")}));
    const std::string target = dir.file("states/game.sta");
    write_file(target, bytes("old"));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // A relative link to a link to the target, from another folder.
    ASSERT_EQ(symlink("../states/game.sta", dir.file("links/direct").c_str()), 0);
    ASSERT_EQ(symlink("direct", dir.file("links/game.sta").c_str()), 0);

    {
        ReplacingFile out(dir.file("links/game.sta"));
        ASSERT_TRUE(out.stream());
        EXPECT_EQ(temporary_files(dir.file("states")).size(), 1u)
            << "the temporary file is beside the target";
        EXPECT_TRUE(temporary_files(dir.file("links")).empty());
        std::fputs("new", out.stream());
        ASSERT_TRUE(out.commit());
    }
    EXPECT_TRUE(S_ISLNK(mode_of(dir.file("links/game.sta"))));
    EXPECT_TRUE(S_ISLNK(mode_of(dir.file("links/direct"))));
    EXPECT_EQ(read_file(target), bytes("new"));
    EXPECT_EQ(mode_of(target) & 07777, 0640u) << "the file keeps its permissions";
    EXPECT_TRUE(temporary_files(dir.file("states")).empty());

    // A save state through a link; a link to a file not made yet creates that file.
    Machine m;
    ASSERT_TRUE(save_state(m, dir.file("links/game.sta")));
    std::vector<uint8_t> state;
    save_state(m, state);
    EXPECT_EQ(read_file(target), state);
    ASSERT_EQ(symlink("../states/new.sta", dir.file("links/new.sta").c_str()), 0);
    ASSERT_TRUE(save(dir.file("links/new.sta"), "made"));
    EXPECT_EQ(read_file(dir.file("states/new.sta")), bytes("made"));
    EXPECT_TRUE(S_ISLNK(mode_of(dir.file("links/new.sta"))));
}

TEST_F(ReplacingFileTest, WhatIsNoWritableRegularFileIsNeverReplaced) {
    const std::string fifo = dir.file("fifo"), folder = dir.file("folder"),
                      locked = dir.file("locked.sta");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_TRUE(make_dirs({folder}));
    ASSERT_EQ(symlink("/dev/null", dir.file("device").c_str()), 0);
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    write_file(locked, bytes("keep"));
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    const std::string others = dir.file("others.sta");
    write_file(others, bytes("theirs"));
    ASSERT_EQ(chmod(others.c_str(), 0644), 0); // the owner's (root's, when tests run as root)
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);

    struct Case {
        const char* what;
        std::string path;
        bool as_other_user;
    };
    std::vector<Case> cases = {
        {"FIFO", fifo, false},
        {"folder", folder, false},
        {"link to a device", dir.file("device"), false},
        {"link to itself", dir.file("loop"), false},
        {"read-only file", locked, false},
        {"read-only file, as another user", locked, true},
    };
    // Only a privileged test run has another user to be.
    if (geteuid() == 0) cases.push_back({"another user's file", others, true});
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const mode_t before = mode_of(t.path);
        auto attempt = [&] { return save(t.path, "replaced") ? 1 : 0; };
        EXPECT_EQ(t.as_other_user ? without_root(attempt) : attempt(), 0)
            << "the save did not fail";
        EXPECT_EQ(mode_of(t.path), before);
        EXPECT_TRUE(temporary_files(dir.path()).empty());
    }
    EXPECT_EQ(read_file(locked), bytes("keep"));
    EXPECT_EQ(read_file(others), bytes("theirs"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(ReplacingFileTest, TwoSavesOfOnePathAtOnceBothSucceed) {
    const std::string path = dir.file("slot.sta");
    const std::string a(70000, 'a'), b(50000, 'b');
    write_file(path, bytes("old"));
    // Both have written their temporary files before either commits.
    Saver first(path, a, false), second(path, b, false);
    ASSERT_TRUE(first.written());
    ASSERT_TRUE(second.written());
    EXPECT_EQ(temporary_files(dir.path()).size(), 2u);
    EXPECT_EQ(read_file(path), bytes("old"));
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(read_file(path), bytes(a));
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(read_file(path), bytes(b)) << "the later commit wins, whole";
    EXPECT_TRUE(temporary_files(dir.path()).empty());
}

TEST_F(ReplacingFileTest, TemporaryFilesOfKilledSavesAreRemovedByTheNextSave) {
    const std::string path = dir.file("slot.sta");
    // Each save removes what the killed one before it left: they never pile up.
    for (int k = 0; k < 3; ++k) {
        Saver killed(path, "lost", true);
        ASSERT_TRUE(killed.written());
        EXPECT_EQ(killed.finish(), -1);
        EXPECT_EQ(temporary_files(dir.path()).size(), 1u);
    }
    // A save still running keeps its file while another save cleans up.
    Saver running(path, "later", false);
    ASSERT_TRUE(running.written());
    EXPECT_TRUE(save(path, "now"));
    EXPECT_EQ(temporary_files(dir.path()).size(), 1u) << "only the running save's file is left";
    EXPECT_EQ(running.finish(), 0);
    EXPECT_EQ(read_file(path), bytes("later"));
    EXPECT_TRUE(temporary_files(dir.path()).empty());
    // Files of other targets in the folder are not touched.
    write_file(dir.file(".other.sta.0123abcd.tmp"), bytes("x"));
    EXPECT_TRUE(save(path, "again"));
    EXPECT_EQ(temporary_files(dir.path()).size(), 1u);
}

TEST_F(ReplacingFileTest, UncommittedSaveLeavesNothing) {
    const std::string path = dir.file("slot.sta");
    write_file(path, bytes("old"));
    {
        ReplacingFile out(path);
        ASSERT_TRUE(out.stream());
        std::fputs("half", out.stream());
    }
    EXPECT_EQ(read_file(path), bytes("old"));
    EXPECT_TRUE(temporary_files(dir.path()).empty());
    ReplacingFile none("");
    EXPECT_FALSE(none.stream());
    EXPECT_FALSE(none.commit());
}

} // namespace
