#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Items handed from threads to one receiving thread, in batches: push() queues items and, when
// the queue was empty, posts one drain to the receiver's executor; that drain takes every item
// queued by the time it runs, in the order they were pushed. A busy receiver so pays one hand-over
// a batch rather than one an item. The drain runs on the receiver's thread; the Handoff must
// outlive every drain it posted (its owner stops the receiver first).
template <typename T>
class Handoff {
  public:
    using Drain = std::function<void(std::vector<T>& items)>;

    Handoff(boost::asio::any_io_executor receiver, Drain drain)
        : receiver_(std::move(receiver)), drain_(std::move(drain)) {}
    Handoff(const Handoff&) = delete;
    Handoff& operator=(const Handoff&) = delete;

    void push(T item) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(item));
        post_locked();
    }

    void push(std::vector<T>& items) {
        if (items.empty()) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) {
            items_.swap(items);
        } else {
            for (T& item : items) items_.push_back(std::move(item));
        }
        items.clear();
        post_locked();
    }

  private:
    void post_locked() {
        if (posted_) return;
        posted_ = true;
        boost::asio::post(receiver_, [this] { run(); });
    }

    void run() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            taken_.swap(items_);
            posted_ = false;
        }
        drain_(taken_);
        taken_.clear();
    }

    boost::asio::any_io_executor receiver_;
    Drain drain_;
    std::mutex mutex_;
    std::vector<T> items_;
    // The batch being drained, kept to reuse its storage.
    std::vector<T> taken_;
    bool posted_ = false;
};
