/*
 * Loads a computer personality from a named test fixture by reading its text and passing it to the
 * manager's parser.
 */
#pragma once

#include "game/ai/ai_personality.h"
#include "game/ai/ai_personality_manager.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace zd::test {

// The personality of a fixture file under tests/fixtures/ai_personality.
inline AIPersonality personalityFixture(const std::string& name) {
    const std::string path = fixturePath("ai_personality/" + name);
    const auto text = readWholeFile(path);
    // Records a failure without stopping the test, so the caller carries on with a
    // default-constructed personality.
    if (!text) {
        ADD_FAILURE() << "missing fixture " << path;
        return AIPersonality{};
    }
    return AIPersonalityManager::readPersonality(*text, path);
}

} // namespace zd::test
