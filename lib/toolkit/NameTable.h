// A table from names to entries, for metadata looked up once per property a definition sets:
// open addressing with linear probing over a power-of-two array, at most half full. Each slot
// keeps its name's hash, so a lookup hashes the name once and compares names only where the
// hashes agree. The table holds views: the names must outlive it (static metadata does).
#pragma once

#include "toolkit/Names.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

template <class T> class NameTable {
public:
    // Adds `entry` under `name`. An entry already there of the same name (case-insensitively)
    // stays, unless `replace`.
    void Insert(std::string_view name, T* entry, bool replace = false) {
        if (2 * (count_ + 1) > slots_.size()) Grow();
        const std::size_t hash = names::Hash(name);
        for (std::size_t i = hash & Mask();; i = Next(i)) {
            Slot& slot = slots_[i];
            if (!slot.entry) {
                slot = {name, hash, entry};
                ++count_;
                return;
            }
            if (slot.hash == hash && names::Equal(slot.name, name)) {
                if (replace) slot = {name, hash, entry};
                return;
            }
        }
    }

    T* Find(std::string_view name) const {
        if (slots_.empty()) return nullptr;
        const std::size_t hash = names::Hash(name);
        for (std::size_t i = hash & Mask();; i = Next(i)) {
            const Slot& slot = slots_[i];
            if (!slot.entry) return nullptr;
            if (slot.hash == hash && names::Equal(slot.name, name)) return slot.entry;
        }
    }

private:
    struct Slot {
        std::string_view name;
        std::size_t hash = 0;
        T* entry = nullptr;
    };

    std::size_t Mask() const { return slots_.size() - 1; }
    std::size_t Next(std::size_t i) const { return (i + 1) & Mask(); }

    void Grow() {
        std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (!slot.entry) continue;
            std::size_t i = slot.hash & Mask();
            while (slots_[i].entry)
                i = Next(i);
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};
