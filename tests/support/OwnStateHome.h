#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A test fixture whose tests keep seat tokens in a state directory of their own
// ("kestrava-<prefix>-<pid>" in the temporary directory), never in the person's: XDG_STATE_HOME
// points there for each test and the directory goes afterwards. Each test file passes its own
// prefix, so test programs running at once never share one.
class OwnStateHome : public ::testing::Test {
  protected:
    explicit OwnStateHome(const std::string& prefix)
        : state_(std::filesystem::temp_directory_path() /
                 ("kestrava-" + prefix + "-" + std::to_string(::getpid()))) {}
    void SetUp() override {
        std::filesystem::create_directories(state_);
        ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_STATE_HOME");
        std::filesystem::remove_all(state_);
    }

  private:
    std::filesystem::path state_;
};
