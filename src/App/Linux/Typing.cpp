// The makers of the typing features: the learned vocabulary, suggestions, the layout switch with its
// exception hint, and the language model.

#include "App/Linux/LinuxControllerFactory.h"
#include "App/Linux/StandIns.h"
#include "Core/Suggestions/Control/VocabularyStore.h"

namespace tekstush {

Made<VocabularyControl, VocabularyStore> LinuxControllerFactory::makeVocabulary() {
    auto store = VocabularyStore::create({
        .storage = VocabularyStore::defaultStoragePath(),
        .loadSynchronously = false,
        .mainQueue = environment_.mainQueue,
        .fileQueue = services().queues.vocabulary,
    });
    vocabulary_ = store;
    return {store, store};
}

std::shared_ptr<TypingSuggestionsControl> LinuxControllerFactory::makeTypingSuggestions() {
    return standIn<StandInSuggestions>(Feature::typingSuggestions);
}

std::shared_ptr<LayoutSwitchControl> LinuxControllerFactory::makeLayoutSwitch(std::shared_ptr<SelectionCoordinator>,
                                                                              std::shared_ptr<VocabularyStore>) {
    return standIn<StandInLayoutSwitch>(Feature::typing);
}

std::shared_ptr<ExceptionHintControl> LinuxControllerFactory::makeExceptionHint() {
    return standIn<StandInExceptionHint>(Feature::exceptionHint);
}

std::shared_ptr<LanguageModelControl> LinuxControllerFactory::makeLanguageModel() {
    return standIn<StandInLanguageModel>(Feature::languageModel);
}

}  // namespace tekstush
