#pragma once

#include "Platform/ProcessRunner.h"

#include <utility>

namespace tekstush {

// Records every request and answers with `answer`; runs started in the background wait for `finishAll`.
class FakeProcessRunner final : public ProcessRunner {
public:
    std::vector<std::string> environment() const override { return environmentEntries; }
    std::string homeFolder() const override { return home; }
    Outcome run(const Request& request) override {
        requests.push_back(request);
        return answer;
    }
    void start(Request request, std::function<void(Outcome)> completion) override {
        if (ended) return;
        requests.push_back(std::move(request));
        waiting.push_back(std::move(completion));
    }
    void endAll() override {
        ended = true;
        waiting.clear();
    }

    void finishAll() {
        auto completions = std::exchange(waiting, {});
        for (auto& completion : completions) completion(answer);
    }

    std::vector<std::string> environmentEntries;
    std::string home = "/home/someone";
    Outcome answer{.end = Outcome::End::exited};
    std::vector<Request> requests;
    std::vector<std::function<void(Outcome)>> waiting;
    bool ended = false;
};

}  // namespace tekstush
