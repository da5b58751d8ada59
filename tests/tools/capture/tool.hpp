// The capture tool run as a separate process, the way a person or a script runs it, each test in a
// fresh folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

struct result {
    int status;  // the exit status, or 128 + the signal that ended the tool
    std::string err;
};

class toolTest : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        // The process id too: test runs of other builds on the same machine get folders of their own
        dir = fs::temp_directory_path() / ("capture-" + std::string(test->test_suite_name()) + "-" + test->name() +
                                           "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    // Runs the tool through the shell; `tail` is appended to the command line (pipes, redirections),
    // `head` put before it (ulimit, say).
    result run(const std::string& arguments, const std::string& tail = "", const std::string& head = "") {
        fs::path err = dir / "stderr";
        std::string command =
            head + std::string(CAPTURE_TOOL) + " " + arguments + " 2>" + quote(err) + tail;
        int status = std::system(command.c_str());
        result r{WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1,
                 read(err)};
        fs::remove(err);
        return r;
    }

    // The names in dir, sorted.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string quote(const fs::path& path) {
        std::string quoted(1, '\'');
        quoted.append(path.string());
        quoted.push_back('\'');
        return quoted;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static bytes readBytes(const fs::path& path) {
        std::string s = read(path);
        return {s.begin(), s.end()};
    }
};
