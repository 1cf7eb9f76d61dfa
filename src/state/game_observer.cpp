// The observer of games: the one the host sets, or the default that does nothing.
#include "state/game_observer.h"

namespace driftkey {

namespace {
game_observer no_observer;
game_observer* current_observer = &no_observer;
}  // namespace

game_observer& observer_of_games() { return *current_observer; }

void set_game_observer(game_observer* watcher) {
    current_observer = watcher != nullptr ? watcher : &no_observer;
}

}  // namespace driftkey
