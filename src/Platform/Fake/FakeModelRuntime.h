#pragma once
// A scripted model for tests. It answers from what each cell actually sees through the mask: the memory
// positions it may attend to (the fake writes each cell's token id and position into "new_k", so the memory
// tells which token sits where) followed by the batch cells it may attend to, in cell order. A faulty mask,
// position or memory layout therefore changes the answers, as it would with a real network.

#include "Platform/ModelRuntime.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tekstush {

class FakeModelRuntime final : public ModelRuntime {
public:
    using Sequence = std::vector<std::int32_t>;

    // What the fake knows of language; every function gets the sequence the cell sees, ending in the cell's own
    // token. Defaults: every target −1, boundary −2, no next tokens, no distribution.
    struct Language {
        std::function<double(const Sequence& seen, std::int32_t target)> logProbability;
        std::function<double(const Sequence& seen)> boundary;
        std::function<std::vector<std::pair<std::int32_t, double>>(const Sequence& seen)> next;
        // Log-probability of every vocabulary id after the sequence; no "distribution" output when unset.
        std::function<std::vector<float>(const Sequence& seen)> distribution;
    };

    // One prediction as the model saw it.
    struct Call {
        Tensor ids, positions, targets, mask;
        // For each of the 128 cells: the sequence it saw, ordered by position. A sequence whose positions are
        // not 0, 1, 2, … or whose memory slots hold no consistent keys and values reads as the single token −1.
        std::vector<Sequence> seen;
        // Memory positions cell 0 may attend to (every cell of a run sees the same memory).
        std::vector<int> memoryVisible;
        // For each cell: the batch cells it may attend to, itself included.
        std::vector<std::vector<int>> cellsVisible;
    };

    FakeModelRuntime() = default;
    explicit FakeModelRuntime(Language language) : language_(std::move(language)) {}

    std::vector<std::string> inputNames() const override { return inputNames_; }
    Result<ModelOutputs> predict(const ModelInputs& inputs) override;

    void setInputNames(std::vector<std::string> names) { inputNames_ = std::move(names); }
    void setLanguage(Language language) { language_ = std::move(language); }
    // Changes the outputs after they are made (to drop one, change a type, spoil a value).
    void setTamper(std::function<void(ModelOutputs&)> tamper) { tamper_ = std::move(tamper); }
    // The next prediction fails with this error.
    void failNext(Error error) { failure_ = std::move(error); }

    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

    // The loader a language model is given in tests: hands out this runtime, shared.
    static ModelRuntimeLoader loader(std::shared_ptr<FakeModelRuntime> runtime);

private:
    Language language_;
    std::vector<std::string> inputNames_{"ids", "positions", "targets", "mask", "k_cache", "v_cache"};
    std::function<void(ModelOutputs&)> tamper_;
    std::optional<Error> failure_;
    std::vector<Call> calls_;
};

}  // namespace tekstush
