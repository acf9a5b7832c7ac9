#pragma once
// A change signal without a value: the router's refresh input. Listeners run in the
// order added; one removed during a notification is not called any more.
#include <functional>
#include <map>
#include <vector>

namespace router {

class Listenable {
public:
    using ListenerId = int;
    virtual ~Listenable() = default;

    ListenerId addListener(std::function<void()> fn) {
        const ListenerId id = nextId_++;
        listeners_.emplace(id, std::move(fn));
        return id;
    }
    void removeListener(ListenerId id) { listeners_.erase(id); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }

    void notifyListeners() {
        std::vector<ListenerId> ids;
        ids.reserve(listeners_.size());
        for (const auto& [id, fn] : listeners_) ids.push_back(id);
        for (ListenerId id : ids) {
            auto it = listeners_.find(id);
            if (it == listeners_.end()) continue;
            auto fn = it->second;  // the listener may remove itself
            fn();
        }
    }

private:
    ListenerId nextId_ = 1;
    std::map<ListenerId, std::function<void()>> listeners_;
};

}  // namespace router
