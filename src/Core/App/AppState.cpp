/*
 * Holds the one compiled copy of AppState's defaulted constructor and destructor.
 */
#include "Core/App/AppState.h"

namespace tekstush {

AppState::AppState() = default;
AppState::~AppState() = default;

}  // namespace tekstush
