// The story player's stage at 1920 x 1080: one whole frame with a kept background, five
// characters, an illustration and a dialogue box typing its line; one typewriter step with the
// repaint it causes; and the first frame of a new background, whose picture is rendered from its
// SVG file for the first time.

#include "bench_data_folder.h"

#include "game/story/story_beat.h"
#include "game/story/story_controller.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "screens/story/widgets/background_layer.h"
#include "screens/story/widgets/character_sprite.h"
#include "screens/story/widgets/dialogue_box.h"
#include "screens/story/widgets/illustration_overlay.h"
#include "support/manual_clock.h"
#include "widgets/art_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Renders story widgets into a QImage and times the painting, with picture files made on the spot
// and a clock moved by hand. StageBenchAssets writes the SVG files and points the asset bundle at
// them, so it has to exist before a layer asks for a picture. Two of the benchmarks then build a
// BenchStage on top of it, while the third uses a bare background layer. The asset root and the
// art cache are shared by the whole process, which is why they are put back once a benchmark
// function returns.
constexpr QSize kStageBenchSize{1920, 1080};

// An assets folder holding a few authored-looking backgrounds and an illustration.
class StageBenchAssets {
public:
    // The files are written before the root is switched to them, and the cache is cleared last, so
    // that pictures kept from an earlier benchmark's root are not served here.
    StageBenchAssets() {
        for (int i = 0; i < 64; ++i) {
            write("assets/story/backgrounds/bench_hall_" + std::to_string(i) + ".svg", backgroundSvg(i));
        }
        write("assets/story/illustrations/bench_map.svg", backgroundSvg(99));
        zd::AssetBundle::setInstanceRoot(m_dir.path().toStdString());
        zd::clearArtCache();
    }
    // This body runs before m_dir is destroyed, so the bundle has already left the temporary
    // folder when that folder is removed.
    ~StageBenchAssets() {
        zd::AssetBundle::setInstanceRoot(zd::executableFolder());
        zd::clearArtCache();
    }

private:
    // Forty translucent circles over a gradient, shifted by the seed so that each file has its own
    // content. The remainders keep the centres inside the 1600 by 900 view box: seed 99 puts its
    // first circle at 3069 % 1600 = 1469 and 1683 % 900 = 783. Radii run from 20 to 49.
    static std::string backgroundSvg(int seed) {
        // The raw strings need a delimiter of their own, because the text url(#g)" holds the two
        // characters that would end a plain raw string.
        std::string svg =
            R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="1600" height="900" viewBox="0 0 1600 900">)svg"
            R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#1b2a4a"/>)svg"
            R"svg(<stop offset="1" stop-color="#3b2f5c"/></linearGradient></defs><rect width="1600" height="900" fill="url(#g)"/>)svg";
        for (int i = 0; i < 40; ++i) {
            const int x = (i * 97 + seed * 31) % 1600;
            const int y = (i * 53 + seed * 17) % 900;
            svg += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) + "\" r=\"" +
                   std::to_string(20 + i % 30) + "\" fill=\"#ffd27a\" fill-opacity=\"0.3\"/>";
        }
        return svg + "</svg>";
    }
    void write(const std::string& relative, const std::string& text) {
        const QString path = m_dir.filePath(QString::fromStdString(relative));
        // QFile does not create missing folders, so the path above the file is made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    QTemporaryDir m_dir;
};

// The stage's layers as the story player stacks them.
struct BenchStage {
    // Parent of the layers below, which it deletes with itself; the pointers here do not own them.
    QWidget root;
    zd::BackgroundLayer* background = nullptr;
    zd::CharacterLayer* characters = nullptr;
    zd::IllustrationOverlay* illustration = nullptr;
    zd::DialogueBox* box = nullptr;

    // Siblings made later lie on top, so the order of creation is the stacking order, from the
    // background up to the dialogue box. The box is given the address of the timers, so the
    // caller's clock must be declared before the stage and outlive it.
    BenchStage(const std::string& backgroundId, zd::TimerSource& timers) {
        root.resize(kStageBenchSize);
        background = new zd::BackgroundLayer(backgroundId, zd::BackgroundTransition::none, std::chrono::milliseconds(0),
                                             true, &root);
        characters = new zd::CharacterLayer(&root);
        // One character for each of five positions. The same id, eris, is marked as speaking here
        // and is the beat's speaker below.
        const std::vector<std::pair<std::string, zd::CharacterPosition>> cast = {
            {"fool", zd::CharacterPosition::farLeft},   {"magician", zd::CharacterPosition::left},
            {"eris", zd::CharacterPosition::center},    {"old_man", zd::CharacterPosition::right},
            {"guide", zd::CharacterPosition::farRight},
        };
        std::vector<std::pair<std::string, zd::CharacterDisplayConfig>> configs;
        for (const auto& [id, position] : cast) {
            zd::CharacterDisplayConfig config;
            config.characterId = id;
            config.position = position;
            config.isSpeaking = id == "eris";
            configs.emplace_back(id, config);
        }
        characters->setCharacters(configs, std::string("eris"));
        zd::IllustrationInputs inputs;
        inputs.path = "bench_map.svg";
        inputs.caption = "The roads of the old kingdom";
        inputs.transition = "none";
        inputs.isVisible = true;
        illustration = new zd::IllustrationOverlay(inputs, &root);
        for (QWidget* layer : std::vector<QWidget*>{background, characters, illustration}) {
            layer->setGeometry(root.rect());
        }
        auto beat = std::make_shared<zd::StoryBeat>();
        beat->type = zd::BeatType::dialogue;
        beat->speaker = "eris";
        beat->textEffect = "typewriter";
        beat->text = std::string(400, 'a');
        box = new zd::DialogueBox(
            beat, [] {}, zd::Json::object(), &root, &timers);
        box->setGeometry(zd::DialogueBox::placementIn(root.size(), 1.0));
        // Shown only after the layers exist, since Qt shows existing children with their parent
        // but leaves a child added later hidden.
        root.show();
        QCoreApplication::processEvents();
    }
};

void BM_StoryStageFrame(benchmark::State& state) {
    const zd::bench::BenchDataFolder data;
    const StageBenchAssets assets;
    zd::test::ManualClock clock;
    BenchStage stage("bench_hall_0", clock);
    clock.advance(300);
    QImage frame(kStageBenchSize, QImage::Format_ARGB32_Premultiplied);
    // One frame before the loop, so that work done only for a first paint stays out of the figure.
    // The clock does not move again, so the loop paints the same moment each time.
    stage.root.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    for (auto _ : state) {
        stage.root.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_StoryStageFrame)->Unit(benchmark::kMillisecond);

void BM_StoryTypewriterTick(benchmark::State& state) {
    const zd::bench::BenchDataFolder data;
    const StageBenchAssets assets;
    zd::test::ManualClock clock;
    BenchStage stage("bench_hall_0", clock);
    QImage frame(kStageBenchSize, QImage::Format_ARGB32_Premultiplied);
    stage.root.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    int64_t typed = 0;
    for (auto _ : state) {
        // One character more, and the part of the stage the box repaints for it.
        clock.advanceWithoutEvents(zd::DialogueBox::kCharacterDelayMs);
        const QRect dirty = stage.box->geometry();
        // The source region's top left corner lands on the given offset, so passing the box's own
        // corner keeps the pixels where they belong in the full frame.
        stage.root.render(&frame, dirty.topLeft(), QRegion(dirty), QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
        // The line has 400 characters and iterations may outnumber them, so a finished box gets a
        // copy of its beat, with the timer stopped while it is handed over.
        if (!stage.box->isTyping()) {
            state.PauseTiming();
            stage.box->setInputs(
                std::make_shared<zd::StoryBeat>(*stage.box->beat()), [] {}, zd::Json::object());
            state.ResumeTiming();
        }
        ++typed;
    }
    state.counters["typed"] = static_cast<double>(typed);
}
BENCHMARK(BM_StoryTypewriterTick)->Unit(benchmark::kMicrosecond);

void BM_StoryNewBackgroundFirstFrame(benchmark::State& state) {
    const zd::bench::BenchDataFolder data;
    const StageBenchAssets assets;
    int next = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh layer and a background it has never drawn.
        auto layer = std::make_unique<zd::BackgroundLayer>(std::nullopt, zd::BackgroundTransition::none,
                                                           std::chrono::milliseconds(0), true);
        layer->resize(kStageBenchSize);
        QImage frame(kStageBenchSize, QImage::Format_ARGB32_Premultiplied);
        // The ids repeat after 63 iterations, so without this a later round could find its picture
        // still cached.
        zd::clearArtCache();
        const std::string id = "bench_hall_" + std::to_string(next);
        // Runs from 1 to 63 and round again: 62 gives 63, and 63 gives 1.
        next = next % 63 + 1;
        state.ResumeTiming();
        // Set after timing resumes, so the cost of a new picture counts whether it falls in this
        // call or in the render.
        layer->setBackgroundId(id);
        layer->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_StoryNewBackgroundFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace
