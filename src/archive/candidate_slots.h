// The candidate slot table: the one place that defines which payloads the
// writer tries, in which order, under which names and method codes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "common/bytes.h"
#include "common/log.h"
#include "common/memo.h"

namespace vyn {

// Builds one candidate payload from the file's whole content. The memo is
// shared by the slots of one file so that common work is done once.
using CandidateBuilder = std::function<Bytes(ByteView data, Memo& memo, Log& log)>;

struct CandidateSlot {
    std::string_view name;
    bool text_only;
    uint8_t method;
    CandidateBuilder build;  // empty for STORE, whose payload is the data itself
};

std::span<const CandidateSlot> candidate_slots();

}  // namespace vyn
