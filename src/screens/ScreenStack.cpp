#include "screens/ScreenStack.h"

#include <utility>

void ScreenStack::push(std::unique_ptr<ModalScreen> screen) {
    queued_.push_back(Change{Change::Kind::Push, std::move(screen), {}});
}

void ScreenStack::pop() {
    queued_.push_back(Change{Change::Kind::Pop, nullptr, {}});
}

void ScreenStack::clear() {
    queued_.push_back(Change{Change::Kind::Clear, nullptr, {}});
}

void ScreenStack::request(ScreenRequest request) {
    queued_.push_back(Change{Change::Kind::Request, nullptr, request});
}

bool ScreenStack::handle(const SDL_Event& event) {
    if (screens_.empty()) return false;
    // The screen stays alive through its handler: removals wait for apply().
    const bool used = screens_.back()->handle(event, *this);
    if (used) changed_ = true;
    return used;
}

void ScreenStack::step() {
    // Screens stay alive through their steps: removals wait for apply().
    for (const auto& screen : screens_)
        if (screen->step(*this)) changed_ = true;
}

bool ScreenStack::apply() {
    if (queued_.empty()) return false;
    // A change may queue more (a screen's destructor does not, but a request may be followed by
    // pushes): take the queue as it stands and run it in order.
    std::deque<Change> now;
    now.swap(queued_);
    for (Change& change : now) {
        switch (change.kind) {
            case Change::Kind::Push:
                if (change.screen) screens_.push_back(std::move(change.screen));
                break;
            case Change::Kind::Pop:
                if (!screens_.empty()) screens_.pop_back();
                break;
            case Change::Kind::Clear:
                screens_.clear();
                break;
            case Change::Kind::Request:
                requests_.push_back(change.request);
                break;
        }
    }
    changed_ = true;
    return true;
}

std::vector<ScreenRequest> ScreenStack::take_requests() {
    std::vector<ScreenRequest> taken;
    taken.swap(requests_);
    return taken;
}

void ScreenStack::paint(ScreenPainter& painter) {
    std::size_t first = 0;
    for (std::size_t i = 0; i < screens_.size(); ++i)
        if (screens_[i]->covers_table()) first = i;
    for (std::size_t i = first; i < screens_.size(); ++i) screens_[i]->paint(painter);
}

bool ScreenStack::covers_table() const {
    for (const auto& screen : screens_)
        if (screen->covers_table()) return true;
    return false;
}

bool ScreenStack::take_changed() {
    return std::exchange(changed_, false);
}
