#include "Core/SettingsUI/TranslationLanguagesRow.h"

#include "Core/App/AppState.h"
#include "Core/Foundation/Text.h"
#include "Core/Panel/Translation.h"
#include "Core/Settings/AppSettings.h"

#include <algorithm>

namespace tekstush {

const std::vector<TranslationLanguage>& TranslationLanguage::common() {
    static const std::vector<TranslationLanguage> languages{
        {"ru", u"Русский"},   {"en", u"Английский"},   {"de", u"Немецкий"},   {"fr", u"Французский"},
        {"es", u"Испанский"}, {"it", u"Итальянский"},  {"uk", u"Украинский"}, {"pl", u"Польский"},
        {"tr", u"Турецкий"},  {"zh-CN", u"Китайский"}, {"ja", u"Японский"},   {"ko", u"Корейский"},
    };
    return languages;
}

std::vector<TranslationLanguage> TranslationLanguage::options(std::string_view including) {
    std::vector<TranslationLanguage> list = common();
    const bool listed = std::any_of(list.begin(), list.end(), [&](const auto& l) { return l.code == including; });
    if (!including.empty() && !listed) {
        list.push_back({std::string(including), utf16(including)});
    }
    return list;
}

TranslationLanguagesRow::TranslationLanguagesRow(std::shared_ptr<AppSettings> settings, std::shared_ptr<AppState> state,
                                                 std::shared_ptr<TranslationService> translation)
    : settings_(std::move(settings)), state_(std::move(state)), translation_(std::move(translation)) {}

void TranslationLanguagesRow::appear() {
    keepSourceApartFromTarget();
    refreshStatus();
    takeRequest();
}

void TranslationLanguagesRow::setSource(std::string code) {
    if (code == source_) return;
    source_ = std::move(code);
    requestedPair_.reset();
    refreshStatus();
}

void TranslationLanguagesRow::targetChanged() {
    requestedPair_.reset();
    keepSourceApartFromTarget();
    refreshStatus();
}

void TranslationLanguagesRow::takeRequest() {
    const auto request = state_->translationDownloadRequest.peek();
    if (!request) return;
    state_->translationDownloadRequest.set(std::nullopt);
    requestedPair_ = request;
    refreshStatus();
    download(*request);
}

TranslationPair TranslationLanguagesRow::pair() const {
    if (requestedPair_) return *requestedPair_;
    return {TranslationPair::normalized(source_),
            TranslationPair::normalized(settings_->translateTargetLanguage.get())};
}

std::vector<TranslationLanguage> TranslationLanguagesRow::sourceOptions() const {
    const std::string target = TranslationPair::baseCode(settings_->translateTargetLanguage.get());
    std::vector<TranslationLanguage> options = TranslationLanguage::options(source_);
    std::erase_if(options, [&target](const auto& l) { return TranslationPair::baseCode(l.code) == target; });
    return options;
}

std::u16string TranslationLanguagesRow::subtitle() const {
    if (error_) return u"Не удалось загрузить: " + *error_;
    const TranslationPair shown = pair();
    const std::u16string names = TranslationPair::name(shown.source) + u" → " + TranslationPair::name(shown.target);
    if (!status_) return u"Проверяю, загружены ли языки…";
    switch (*status_) {
        case Status::installed:
            return u"«" + names + u"» загружены — перевод работает без интернета";
        case Status::supported:
            return u"«" + names + u"» ещё не загружены";
        case Status::unsupported:
            return u"Система не умеет переводить: " + names;
    }
    return u"Проверяю, загружены ли языки…";
}

void TranslationLanguagesRow::download(const TranslationPair& pair) {
    error_.reset();
    isPreparing_ = true;
    // There is nothing to fetch for a pair here: it is translated or it is not. The check that follows says which.
    (void)pair;
    isPreparing_ = false;
    refreshStatus();
}

void TranslationLanguagesRow::refreshStatus() {
    const TranslationPair checked = pair();
    status_ = translation_ && translation_->isSupported(checked) ? Status::installed : Status::unsupported;
}

void TranslationLanguagesRow::keepSourceApartFromTarget() {
    const std::string target = TranslationPair::baseCode(settings_->translateTargetLanguage.peek());
    if (TranslationPair::baseCode(source_) != target) return;
    source_ = target == "en" ? "ru" : "en";
}

}  // namespace tekstush
