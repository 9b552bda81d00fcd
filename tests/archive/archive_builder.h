// Builds archive bytes by hand, for reader tests that need exact or broken
// layouts.
#pragma once

#include <string>

#include "archive/container.h"
#include "common/bytes.h"

namespace vyn::test {

// Writes raw archive bytes field by field into one growing buffer. Each call appends in order, so
// a caller can stop partway or add stray fields with u32 to build a truncated or malformed
// archive. The entry count in the header is fixed in advance and is never checked against the
// entries written.
class ArchiveBuilder {
public:
    // Version 2 writes the magic, a version field and then the count. Any other version writes
    // MAGIC_V1 followed directly by the count, with no version field.
    explicit ArchiveBuilder(uint32_t count, int version = 2) : version_(version) {
        if (version == 2) {
            append(bytes_, as_view(std::string(MAGIC)));
            put_u32le(bytes_, VERSION);
        } else {
            append(bytes_, as_view(std::string(MAGIC_V1)));
        }
        put_u32le(bytes_, count);
    }
    ArchiveBuilder& name(std::string_view raw) {
        // The length prefix is 16 bits, and the cast keeps only the low 16 bits of longer names.
        put_u16le(bytes_, static_cast<uint16_t>(raw.size()));
        append(bytes_, ByteView(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()));
        return *this;
    }
    ArchiveBuilder& fields(uint8_t type, uint8_t method, uint32_t size) {
        put_u8(bytes_, type);
        // The two versions put the method and the size in opposite order: version 2 is type,
        // method, size, and version 1 is type, size, method.
        if (version_ == 2) {
            put_u8(bytes_, method);
            put_u32le(bytes_, size);
        } else {
            put_u32le(bytes_, size);
            put_u8(bytes_, method);
        }
        return *this;
    }
    ArchiveBuilder& payload(ByteView data) {
        // Each payload is stored as a 32-bit length followed by the bytes.
        put_u32le(bytes_, static_cast<uint32_t>(data.size()));
        append(bytes_, data);
        return *this;
    }
    ArchiveBuilder& payload(std::string_view text) {
        return payload(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    ArchiveBuilder& u32(uint32_t v) {
        put_u32le(bytes_, v);
        return *this;
    }
    // A complete stored entry.
    ArchiveBuilder& stored(std::string_view entry_name, std::string_view content) {
        // The store method code differs by version, so the same call gives a stored entry in
        // either format. The declared size is the content length.
        return name(entry_name).fields(FILE_TYPE_TEXT, version_ == 2 ? uint8_t{METHOD_STORE} : METHOD_STORE_V1,
                                       static_cast<uint32_t>(content.size())).payload(content);
    }
    ArchiveBuilder& reference(std::string_view entry_name, uint32_t ordinal, uint32_t size) {
        // A reference carries the target's ordinal as a 32-bit value in place of a payload. size
        // is the declared original size.
        return name(entry_name).fields(FILE_TYPE_TEXT, version_ == 2 ? uint8_t{METHOD_DUP_REF} : METHOD_DUP_REF_V1, size).u32(ordinal);
    }
    const Bytes& bytes() const { return bytes_; }

private:
    int version_;
    Bytes bytes_;
};

}  // namespace vyn::test
