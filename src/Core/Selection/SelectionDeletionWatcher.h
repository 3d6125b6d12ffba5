#pragma once
// Watches the field a selection was read from and reports when the selection is deleted right
// after, so the popup over it can go. All state lives on the watcher's own queue.

#include "Core/Foundation/Queue.h"
#include "Core/Foundation/Time.h"
#include "Core/Selection/DeletionRules.h"
#include "Platform/Accessibility.h"

#include <functional>
#include <memory>
#include <optional>

namespace tekstush {

class SelectionDeletionWatcher : public std::enable_shared_from_this<SelectionDeletionWatcher> {
public:
    // Takes the generation of the deleted selection; runs on the main queue.
    using OnDeletion = std::function<void(std::uint64_t generation)>;

    static std::shared_ptr<SelectionDeletionWatcher> make(std::shared_ptr<Accessibility> ax,
                                                          std::shared_ptr<TaskQueue> queue,
                                                          std::shared_ptr<TaskQueue> main,
                                                          std::shared_ptr<Clock> clock);

    // Main thread; each only posts its work to the queue.
    void start(DeletionWatch watch, OnDeletion onDeletion);
    void startWhenFieldAppears(PendingFieldWatch watch, OnDeletion onDeletion);
    // The first key after the selection was Delete or Forward Delete.
    void deleteKeyPressed();
    void stop();

    static constexpr double observationLimit = 300;
    static constexpr double evaluationDelay = 0.06;
    static constexpr double pendingFieldTime = 3;
    static constexpr double pollInterval = 0.1;
    static constexpr double deleteKeySettle = 0.08;

private:
    SelectionDeletionWatcher(std::shared_ptr<Accessibility> ax, std::shared_ptr<TaskQueue> queue,
                             std::shared_ptr<TaskQueue> main, std::shared_ptr<Clock> clock);

    struct Session {
        DeletionWatch watch;
        AXElement element;
        std::shared_ptr<void> observation;
        OnDeletion onDeletion;
    };
    struct PendingField {
        PendingFieldWatch watch;
        OnDeletion onDeletion;
        double deadline = 0;
        std::optional<double> deleteKeyPressedAt;
    };

    void stopAll();
    void stopSession();
    void beginSession(const DeletionWatch& watch, const AXElement& element, OnDeletion onDeletion);
    void evaluate();
    void pollPendingField();
    void report(std::uint64_t generation, const OnDeletion& onDeletion);
    std::optional<std::pair<AXElement, FieldSnapshot>> focusedField(std::int32_t pid);

    std::shared_ptr<Accessibility> ax_;
    std::shared_ptr<TaskQueue> queue_;
    std::shared_ptr<TaskQueue> main_;
    std::shared_ptr<Clock> clock_;
    std::optional<Session> session_;
    std::optional<PendingField> pendingField_;
};

}  // namespace tekstush
