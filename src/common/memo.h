// Per-file cache of intermediate results shared between candidates.
//
// Several candidates of one file start from the same work (the preset-9 LZMA
// stream, the 8192-byte block BWT, the PPM blocks). Each is computed the first
// time a candidate asks for it under its key and handed out by reference after
// that. Candidates of one file may run on several threads: a second caller of
// a key waits for the first to finish instead of computing it again. A key
// always names one type; the writer makes a fresh Memo per file.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vyn {

class Memo {
public:
    template <class T, class Make>
    const T& get(const std::string& key, Make&& make) {
        std::shared_ptr<Slot> slot;
        {
            std::lock_guard lock(mutex_);
            auto& entry = slots_[key];
            if (!entry) entry = std::make_shared<Slot>();
            slot = entry;
        }
        // A failing computation leaves the slot unset, so a later caller retries.
        std::call_once(slot->once, [&] { slot->value = std::make_shared<const T>(make()); });
        return *static_cast<const T*>(slot->value.get());
    }

private:
    struct Slot {
        std::once_flag once;
        std::shared_ptr<const void> value;
    };
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Slot>> slots_;
};

}  // namespace vyn
