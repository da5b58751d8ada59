// raster — inside the renderer: what the layers draw with besides dot(),
// line() and caption() (scene.hpp): chains of segments handed to the level's
// fast form in one call, and the fade over the whole frame.
#pragma once

#include "levels.hpp"
#include "pixel.hpp"
#include "scene.hpp"
#include "stroke.hpp"

#include <cmath>

namespace piece::raster {

inline colour colourOf(const strokes::step& st) { return {st.red, st.green, st.blue}; }

// The segment from (x0, y0) to (x1, y1) as a step of a chain (stroke.hpp).
// Field by field in place: a whole record built aside and copied in would be
// read back in wider pieces than it was written, which stalls.
// `counted`: whether the chain goes to a fast form, which reads the steps' counts.
inline void setStep(strokes::step& st, double x0, double y0, double x1, double y1, const colour& c, double weight,
                    bool counted) {
    st.x0 = x0;
    st.y0 = y0;
    st.x1 = x1;
    st.y1 = y1;
    st.blue = c.blue;
    st.green = c.green;
    st.red = c.red;
    st.weight = weight;
    st.n = 0;
    if (!counted) return;  // the plain form draws from the ends alone
    double dx = std::fabs(x0 - x1), dy = std::fabs(y0 - y1);
    if (dx <= 2147483646.0 && dy <= 2147483646.0 && tame(c, weight)) {
        st.n = ceilInt(dx > dy ? dx : dy);
        if (st.n > 0) {
            st.sx = (x1 - x0) / st.n;
            st.sy = (y1 - y0) / st.n;
        }
    }
}

// The segments of a chain, each as line() draws it, one after another: by the level's fast form (its
// steps set counted), or plainly where `fast` is null.
void drawChain(std::uint8_t* bytes, const strokes::step* steps, int count, const levels::forms* fast);

// Every byte of the frame times f, truncated: the global fade.
void fade(std::uint8_t* bytes, double f);

}  // namespace piece::raster
