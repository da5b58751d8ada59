// The renderer's fast forms in use: the table of the level simd.hpp names, or none.
#include "levels.hpp"

#include "simd.hpp"

namespace piece {

const levels::forms* levels::active() {
    switch (simd::current()) {
    case simd::level::w256:
        if constexpr (TUSCABI_SCENE_HAS_256) return &w256;
        break;
    case simd::level::w128:
        if constexpr (TUSCABI_SCENE_HAS_128) return &w128;
        break;
    case simd::level::scalar: break;
    }
    return nullptr;
}

}  // namespace piece
