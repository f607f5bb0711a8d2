#pragma once

#include "svg_writer.h"

#include <string>
#include <vector>

namespace zd::story_art {

// One written picture: its path under the assets folder and its SVG text.
struct Picture {
    std::string path;
    std::string text;
};

// The places behind the story's scenes.
std::vector<Picture> backgrounds();
// Every character in every expression.
std::vector<Picture> characters();
// The full-frame illustrations of the episodes.
std::vector<Picture> illustrations();

} // namespace zd::story_art
