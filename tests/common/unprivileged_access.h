#pragma once
// Tests of what the program does when a file cannot be read or written for lack of rights.
#include <gtest/gtest.h>
#include <unistd.h>

// File permissions hold for this process while it lives: as root it takes an unprivileged
// user's identity for file access, and gives it back at the end of the scope. That user may
// not remove files from the tests' folders either.
class UnprivilegedAccess {
  public:
    UnprivilegedAccess() : root_(geteuid() == 0) {
        if (root_) {
            EXPECT_EQ(setegid(65534), 0);
            EXPECT_EQ(seteuid(65534), 0);
        }
    }
    ~UnprivilegedAccess() {
        if (root_) {
            EXPECT_EQ(seteuid(0), 0);
            EXPECT_EQ(setegid(0), 0);
        }
    }
    UnprivilegedAccess(const UnprivilegedAccess&) = delete;
    UnprivilegedAccess& operator=(const UnprivilegedAccess&) = delete;

  private:
    bool root_;
};
