// Per-file cache of intermediate results shared between candidates.
//
// Several candidates of one file start from the same work (the preset-9 LZMA
// stream, the 8192-byte block BWT, the PPM blocks). Each is computed the first
// time a candidate asks for it under its key and handed out by reference after
// that. A key always names one type; the writer makes a fresh Memo per file.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace vyn {

class Memo {
public:
    template <class T, class Make>
    const T& get(const std::string& key, Make&& make) {
        auto it = slots_.find(key);
        if (it == slots_.end()) {
            auto value = std::make_shared<const T>(make());
            it = slots_.emplace(key, std::move(value)).first;
        }
        return *static_cast<const T*>(it->second.get());
    }

private:
    std::map<std::string, std::shared_ptr<const void>> slots_;
};

}  // namespace vyn
