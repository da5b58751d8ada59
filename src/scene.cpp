/*
 * Eases and blends values: ease limits its progress through clip, and blend runs mix on each
 * channel.
 */
#include "scene.hpp"

// Placeholder until the renderer lands.
double clip(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }
// b is the span, not the end: ease(70.15, 68.3, 3.7) has c = 0.5 and gives 2 * 0.25 = 0.5.
double ease(double x, double a, double b) { double c = clip((x - a) / b); return (3 - (c + c)) * (c * c); }
// u is not clamped: outside 0 to 1 the result passes a or b.
double mix(double a, double b, double u) { return a + (b - a) * u; }
colour blend(colour p, colour q, double u) { return {mix(p.red, q.red, u), mix(p.green, q.green, u), mix(p.blue, q.blue, u)}; }
void screen::dot(int, int, colour, double) {}
void screen::line(double, double, double, double, colour, double) {}
void screen::caption(std::string_view, int, int, int, colour, double) {}
void screen::sea(double) {}
void screen::terrain(double) {}
void screen::pulse(double) {}
void screen::bell(double, double, double, double, double, double) {}
void screen::draw(double) {}
