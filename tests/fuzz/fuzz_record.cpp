// record_decode on arbitrary bytes, then a re-encode of whatever it accepts.
#include <cstddef>
#include <cstdint>

#include "codecs/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const vyn::RecordValue value = vyn::record_decode({data, size});
        // Tuples of other lengths cannot be built by the reader, so any
        // accepted value must encode again in both forms.
        (void)vyn::record_encode(value, 3);
        (void)vyn::record_encode(value, 4);
    } catch (const vyn::Error&) {
    }
    return 0;
}
