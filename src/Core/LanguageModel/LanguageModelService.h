#pragma once
// The language model as the typing pipeline reaches it: scores answered within a time limit, nothing when
// the model is not loaded (asking starts the load) or too slow. The waits block the calling thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class LanguageModelService {
public:
    virtual ~LanguageModelService() = default;

    // A model folder is set and no load has failed.
    virtual bool isAvailable() const = 0;
    // A model is in memory now; nothing waits for it.
    virtual bool isLoaded() const = 0;
    // Starts loading when not loaded.
    virtual void warmUp() = 0;
    // Restarts the idle-unload timer.
    virtual void keepLoaded() = 0;
    // Drops the model and its caches; the next query that loads brings it back.
    virtual void unload() = 0;

    // Log-scores of each word after the context.
    virtual std::optional<std::map<std::u16string, double>> scoresNow(std::u16string_view context,
                                                                      const std::vector<std::u16string>& words,
                                                                      double timeout) = 0;
    // Log-scores of each continuation text after the context, read over at most `maximumTokens` tokens.
    virtual std::optional<std::map<std::u16string, double>> continuationScoresNow(
        std::u16string_view context, const std::vector<std::u16string>& continuations, double timeout,
        int maximumTokens) = 0;
};

}  // namespace tekstush
