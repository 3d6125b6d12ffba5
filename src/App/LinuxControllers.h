#pragma once
// The controllers of the running program on an X11 desktop.

#include "App/Controllers.h"
#include "Core/App/AppState.h"
#include "Core/Foundation/Queue.h"

#include <functional>
#include <memory>

namespace tekstush {

class AppSettings;
class Defaults;

struct LinuxEnvironment {
    std::shared_ptr<Defaults> defaults;
    std::shared_ptr<AppSettings> settings;
    std::shared_ptr<AppState> state;
    std::shared_ptr<TaskQueue> mainQueue;
    std::function<void()> quit;  // ends the event loop
};

std::shared_ptr<ControllerFactory> makeLinuxControllerFactory(LinuxEnvironment environment);

}  // namespace tekstush
