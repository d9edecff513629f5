// A save-state image taken apart into its header and sections and put
// together again, so tests can change, add, drop or reorder sections.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/services/state.h"

// Packs four characters with the first in the low byte, so "END " gives 'E' | 'N' << 8 | 'D' << 16
// | ' ' << 24; the string must hold at least four characters.
inline uint32_t state_tag(const char *s) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Reverses state_tag, giving the four characters low byte first.
inline std::string state_tag_name(uint32_t tag) {
    return std::string{char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24)};
}

struct state_section {
    uint32_t tag;
    std::vector<uint8_t> data;
};

struct state_parts {
    cyc_state_header head;
    std::vector<state_section> sections;  // without "END "

    // The first section with this tag, or null.
    state_section *find(const char *tag) {
        // The pointer points into the vector, so a later push_back or erase on sections can leave
        // it dangling.
        for (state_section &s : sections)
            if (s.tag == state_tag(tag)) return &s;
        return nullptr;
    }
    // Removes only the first section with this tag; a tag that is not present leaves sections as
    // they were.
    void erase(const char *tag) {
        for (size_t i = 0; i < sections.size(); i++) {
            if (sections[i].tag == state_tag(tag)) {
                sections.erase(sections.begin() + long(i));
                return;
            }
        }
    }
    void add(const char *tag, std::vector<uint8_t> data) { sections.push_back({state_tag(tag), std::move(data)}); }
    template <typename T>
    void set(const char *tag, size_t offset, T value) {
        // The section must exist and hold offset plus sizeof(T) bytes; memcpy writes without any
        // alignment requirement.
        std::memcpy(find(tag)->data.data() + offset, &value, sizeof value);
    }
    template <typename T>
    T get(const char *tag, size_t offset) {
        T value;
        std::memcpy(&value, find(tag)->data.data() + offset, sizeof value);
        return value;
    }
};

// A well-formed image's parts (sections up to "END ").
inline state_parts state_split(const std::vector<uint8_t> &image) {
    state_parts p;
    // The header is copied raw, so the image must hold at least sizeof(cyc_state_header) bytes.
    std::memcpy(&p.head, image.data(), sizeof p.head);
    size_t at = sizeof p.head;
    // Each section starts with an 8-byte tag and length; fewer than 8 trailing bytes end the loop,
    // and anything after "END " is dropped.
    while (at + 8 <= image.size()) {
        uint32_t tag, len;
        std::memcpy(&tag, image.data() + at, 4);
        std::memcpy(&len, image.data() + at + 4, 4);
        at += 8;
        if (tag == state_tag("END ")) break;
        p.sections.push_back({tag, std::vector<uint8_t>(image.begin() + long(at), image.begin() + long(at + len))});
        at += len;
    }
    return p;
}

inline void state_append_section(std::vector<uint8_t> &out, uint32_t tag, const std::vector<uint8_t> &data) {
    // The tag and length are written in the machine's own byte order, matching the memcpy reads in
    // state_split.
    const uint32_t len = uint32_t(data.size());
    const uint8_t *t = reinterpret_cast<const uint8_t *>(&tag);
    const uint8_t *l = reinterpret_cast<const uint8_t *>(&len);
    out.insert(out.end(), t, t + 4);
    out.insert(out.end(), l, l + 4);
    out.insert(out.end(), data.begin(), data.end());
}

// The image again, with an "END " section unless end is false.
inline std::vector<uint8_t> state_join(const state_parts &p, bool end = true) {
    // This total only sizes the reserve: the header, 8 bytes for "END ", and 8 bytes plus the
    // payload for each section.
    size_t total = sizeof p.head + 8;
    for (const state_section &s : p.sections) total += 8 + s.data.size();
    std::vector<uint8_t> out(sizeof p.head);
    out.reserve(total);
    std::memcpy(out.data(), &p.head, sizeof p.head);
    for (const state_section &s : p.sections) state_append_section(out, s.tag, s.data);
    // "END " has an empty payload: its tag and a zero length.
    if (end) state_append_section(out, state_tag("END "), {});
    return out;
}

// The live machine's image; empty when saving fails.
inline std::vector<uint8_t> state_save_image() {
    uint8_t *data = nullptr;
    size_t size = 0;
    char err[256] = "";
    // On failure the error text is discarded and only an empty vector tells the caller.
    if (!cyc_state_save(&data, &size, err, sizeof err)) return {};
    std::vector<uint8_t> image(data, data + size);
    std::free(data);
    return image;
}

// Loads an image; the message of a refusal, or "" when it loaded.
inline std::string state_load_image(const std::vector<uint8_t> &image) {
    char err[256] = "";
    // An empty string means success, so callers test the result with empty().
    return cyc_state_load(image.data(), image.size(), err, sizeof err) ? std::string() : std::string(err);
}

inline std::vector<std::string> state_tags(const std::vector<uint8_t> &image) {
    std::vector<std::string> tags;
    // Tags come in image order; "END " never appears because state_split stops there.
    for (const state_section &s : state_split(image).sections) tags.push_back(state_tag_name(s.tag));
    return tags;
}
