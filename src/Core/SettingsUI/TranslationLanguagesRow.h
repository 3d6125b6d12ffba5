#pragma once
// The row of the translation editor that checks one language pair on this computer: a source language
// chosen in the row and the panel's target language. It also takes up a download the panel asked for.
// This system has no translation engine of its own, so a pair is translated here or not at all: there is
// no data to download, and the row says which pairs cannot be translated. Main thread only.

#include "Core/Panel/Values/TranslationPair.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tekstush {

class AppSettings;
class AppState;
class TranslationService;

struct TranslationLanguage {
    std::string code;
    std::u16string title;
    bool operator==(const TranslationLanguage&) const = default;

    // The twelve languages the pickers offer, in their order.
    static const std::vector<TranslationLanguage>& common();
    // `common`, and the code itself as one more entry when it is none of them (exactly, case-sensitive).
    static std::vector<TranslationLanguage> options(std::string_view including);
};

class TranslationLanguagesRow {
public:
    enum class Status { installed, supported, unsupported };

    TranslationLanguagesRow(std::shared_ptr<AppSettings> settings, std::shared_ptr<AppState> state,
                            std::shared_ptr<TranslationService> translation);

    // The row came on screen.
    void appear();
    const std::string& source() const { return source_; }
    void setSource(std::string code);
    // The panel's target language changed.
    void targetChanged();
    // The panel asked for a pair: taken once, and the request cleared.
    void takeRequest();

    TranslationPair pair() const;
    std::vector<TranslationLanguage> sourceOptions() const;
    std::optional<Status> status() const { return status_; }
    std::u16string subtitle() const;
    bool canDownload() const { return !isPreparing_ && status_ == Status::supported; }
    std::u16string_view buttonTitle() const { return isPreparing_ ? u"Загрузка…" : u"Загрузить…"; }

    void download(const TranslationPair& pair);
    void refreshStatus();
    void keepSourceApartFromTarget();

private:
    std::shared_ptr<AppSettings> settings_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<TranslationService> translation_;
    std::string source_ = "en";
    std::optional<TranslationPair> requestedPair_;
    std::optional<Status> status_;
    bool isPreparing_ = false;
    std::optional<std::u16string> error_;
};

}  // namespace tekstush
