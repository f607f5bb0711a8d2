// Writes the story's pictures into an assets folder as SVG text: the places behind the scenes
// ("story/backgrounds/"), the characters in each of their expressions ("story/characters/<id>/")
// and the first episode's illustrations ("story/illustrations/"):
//   zd_story_art_gen <assets folder> [<stamp file>]
// Every picture is drawn from its own fixed seed, so each run writes the same bytes. The stamp
// file, when named, is written last, for the build to know the set is done.

#include "story_art.h"

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: zd_story_art_gen <assets folder> [<stamp file>]\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root = argv[1];
    std::vector<zd::story_art::Picture> pictures = zd::story_art::backgrounds();
    for (auto* more : {&zd::story_art::characters, &zd::story_art::illustrations}) {
        std::vector<zd::story_art::Picture> next = (*more)();
        pictures.insert(pictures.end(), next.begin(), next.end());
    }
    for (const auto& picture : pictures) {
        const fs::path file = root / picture.path;
        // Through a temporary file renamed over the picture once whole: a program reading the
        // assets meanwhile finds the old picture or the new one, never a part of one.
        const fs::path part = fs::path(file).concat(".part");
        std::error_code error;
        fs::create_directories(file.parent_path(), error);
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out << picture.text;
            out.close();
            if (!out) {
                fs::remove(part, error);
                std::cerr << "zd_story_art_gen: cannot write " << file.string() << "\n";
                return 1;
            }
        }
        fs::rename(part, file, error);
        if (error) {
            fs::remove(part, error);
            std::cerr << "zd_story_art_gen: cannot write " << file.string() << "\n";
            return 1;
        }
    }
    if (argc > 2) {
        std::ofstream stamp(argv[2], std::ios::trunc);
        stamp << pictures.size() << " pictures\n";
    }
    return 0;
}
