// A table of entries by their names, for the metadata looked up once per property a definition
// sets and for the components an owner names: open addressing with linear probing over a
// power-of-two array, at most half full. Each slot keeps its entry's hash, so a lookup hashes the
// name once and compares names only where the hashes agree. An entry's name is read through
// `NameOf`, and must not change while the entry is in the table.
#pragma once

#include "toolkit/Names.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

// Metadata entries carry their names as `name`.
template <class T> std::string_view NameMember(const T& entry) {
    return entry.name;
}

template <class T, std::string_view (*NameOf)(const T&) = &NameMember<T>> class NameTable {
public:
    // Adds `entry`. An entry already there of the same name (case-insensitively) stays, unless
    // `replace`.
    void Insert(T* entry, bool replace = false) {
        if (2 * (count_ + 1) > slots_.size()) Grow();
        const std::string_view name = NameOf(*entry);
        const std::size_t hash = names::Hash(name);
        for (std::size_t i = hash & Mask();; i = Next(i)) {
            Slot& slot = slots_[i];
            if (!slot.entry) {
                slot = {entry, hash};
                ++count_;
                return;
            }
            if (slot.hash == hash && names::Equal(NameOf(*slot.entry), name)) {
                if (replace) slot.entry = entry;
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
            if (slot.hash == hash && names::Equal(NameOf(*slot.entry), name)) return slot.entry;
        }
    }

    // Takes `entry` out, found under the name it was added with.
    void Erase(const T* entry) {
        if (slots_.empty()) return;
        std::size_t hole = names::Hash(NameOf(*entry)) & Mask();
        for (; slots_[hole].entry != entry; hole = Next(hole))
            if (!slots_[hole].entry) return;
        // Shift back the entries after it that belong at or before the hole, so no lookup stops
        // early at an empty slot.
        for (std::size_t i = Next(hole); slots_[i].entry; i = Next(i)) {
            std::size_t home = slots_[i].hash & Mask();
            bool movable = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
            if (movable) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = {};
        --count_;
    }

private:
    struct Slot {
        T* entry = nullptr;
        std::size_t hash = 0;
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
