// The online service's replies as the client reads them: any bytes through the profile
// reader, the active-game reader, the lobby and match records and the failure texts of a refused
// upload and a refused lobby request. Each either reads or refuses with a std::exception; the
// failure texts never fail.

#include "fuzz_support.h"
#include "platform/json_text.h"
#include "services/auth_service.h"
#include "services/lobby_service.h"
#include "services/matchmaking_service.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = zd::fuzz::textOf(data, size);
    const std::string body = zd::decodeReplyBody(QByteArray(text.data(), qsizetype(text.size())), "text/plain");
    zd::fuzz::readCatchingRefusals([&] {
        const auto json = zd::parseJsonText(body, "fuzz.json");
        zd::fuzz::readCatchingRefusals([&] { zd::UserProfile::fromJson(json); });
        zd::fuzz::readCatchingRefusals([&] { zd::ActiveGameInfo::fromReply(json); });
        zd::fuzz::readCatchingRefusals([&] { zd::LobbyInfo::fromJson(json); });
        zd::fuzz::readCatchingRefusals([&] { zd::LobbyCreatedInfo::fromJson(json); });
        zd::fuzz::readCatchingRefusals([&] { zd::LobbyStatusInfo::fromJson(json); });
        zd::fuzz::readCatchingRefusals([&] { zd::LobbyJoinedInfo::fromJson(json); });
        zd::fuzz::readCatchingRefusals([&] { zd::MatchFoundInfo::fromJson(json); });
    });
    const std::string error = zd::AuthService::parseServerError({400, std::string(text), "application/json"});
    if (error.empty())
        std::abort();
    if (zd::LobbyService::parseError({409, std::string(text), "application/json"}).empty())
        std::abort();
    return 0;
}
