// A stand-in for the device below a buffered stream: records every write, and takes or refuses
// bytes as a test scripts it.
#pragma once

#include "platform/byte_sink.hpp"

#include <deque>
#include <string>
#include <vector>

namespace phi::testing_support {

class ScriptedDevice final : public ByteSink {
public:
    /// How one write call behaves; calls beyond the script take everything.
    struct Step {
        std::size_t take; // bytes taken, at most the size asked
        int error;        // reported when take is 0
    };

    explicit ScriptedDevice(bool terminal = false) : terminal_(terminal) {}

    void script(std::vector<Step> steps) { steps_.assign(steps.begin(), steps.end()); }

    WriteResult write(const char* data, std::size_t size) override {
        callSizes.push_back(size);
        std::size_t take = size;
        int error = 0;
        if (!steps_.empty()) {
            const Step step = steps_.front();
            steps_.pop_front();
            take = std::min(step.take, size);
            error = take == 0 ? step.error : 0;
        }
        received.append(data, take);
        return {take, error};
    }

    bool isTerminal() override {
        ++terminalQueries;
        return terminal_;
    }

    bool isPipe() override { return pipe; }

    bool raiseCapacity(std::size_t bytes) override {
        capacityAsked.push_back(bytes);
        return pipe && !capacityRefused;
    }

    bool pipe = false;            // stands for a pipe
    bool capacityRefused = false; // a pipe that stays as it is
    std::vector<std::size_t> capacityAsked;
    std::string received;
    std::vector<std::size_t> callSizes;
    int terminalQueries = 0;

private:
    bool terminal_;
    std::deque<Step> steps_;
};

} // namespace phi::testing_support
