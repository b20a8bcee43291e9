// Forked children of a test that start together: each is forked first and waits at a gate; start()
// opens the gate for all at once, and wait() collects their exit statuses. A child runs its body
// and exits with its result (100 when the gate closed without start(), 101 when the body threw).
// The parent should hold no database connection open while it forks.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace warden::test {

class Children {
  public:
    Children() {
        if (pipe(gate_) != 0) {
            throw std::runtime_error("pipe");
        }
    }
    ~Children() {
        close(gate_[0]);
        if (gate_[1] >= 0) {
            close(gate_[1]);
        }
    }
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    void fork(const std::function<int()>& body) {
        const pid_t child = ::fork();
        if (child == 0) {
            close(gate_[1]);
            char go = 0;
            int status = 100;
            if (read(gate_[0], &go, 1) == 1) {
                try {
                    status = body();
                } catch (...) {
                    status = 101;
                }
            }
            _exit(status);
        }
        ASSERT_GT(child, 0);
        children_.push_back(child);
    }

    void start() {
        const std::string go(children_.size(), 'g');
        ASSERT_EQ(write(gate_[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
        close(gate_[1]);
        gate_[1] = -1;
    }

    // Waits for every child; their exit statuses.
    std::vector<int> wait() {
        std::vector<int> statuses;
        for (const pid_t child : children_) {
            int status = 0;
            waitpid(child, &status, 0);
            statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        children_.clear();
        return statuses;
    }

  private:
    int gate_[2] = {-1, -1};
    std::vector<pid_t> children_;
};

}  // namespace warden::test
