#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// GL texture names held by code that does not link GL. The GL layer that makes
// the textures hands over the names together with their GL owner; the owner
// (and with it the call that deletes the textures) goes when this goes. Empty
// (false) until textures are handed over. Move-only; share() makes a second
// handle explicitly.
class TextureNames {
public:
    TextureNames() = default;
    template <class Owner>
    TextureNames(std::vector<uint32_t> names, Owner&& owner)
        : m_names(std::move(names)),
          m_owner(std::make_shared<std::decay_t<Owner>>(std::forward<Owner>(owner))) {}

    TextureNames(TextureNames&&) noexcept = default;
    TextureNames& operator=(TextureNames&&) noexcept = default;
    TextureNames(const TextureNames&) = delete;
    TextureNames& operator=(const TextureNames&) = delete;

    // A second handle on the same names, sharing their owner: the textures go
    // when the last handle goes. For work elsewhere that must not outlive them.
    TextureNames share() const {
        TextureNames shared;
        shared.m_names = m_names;
        shared.m_owner = m_owner;
        return shared;
    }

    explicit operator bool() const { return bool(m_owner); }
    uint32_t operator[](size_t i) const { return m_names[i]; }
    size_t size() const { return m_names.size(); }
    const uint32_t* data() const { return m_names.data(); }

private:
    std::vector<uint32_t> m_names;
    // Type-erased: the shared pointer's control block carries the owner's destructor.
    std::shared_ptr<void> m_owner;
};
